// Uncompressed RGB read from a map of the file: the same frames the decoder gives, in either
// row order, null chunks repeating the picture before them, without a packet read; a chunk that
// is not a whole picture is left to the decoder.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using pixels::FrameLayout;
using pixels::FrameImage;

constexpr uint32_t kWidth = 64, kHeight = 48;  // rows of 192 bytes: no padding

uint32_t Pixel(uint32_t frame, uint32_t x, uint32_t y)
{
    return ((x * 4 + frame * 40) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((frame * 70 + x + y) & 0xFF);
}

// The DIB rows (bottom row first) of picture `frame`.
std::string DibRows(uint32_t frame)
{
    avi_writer::VideoStream v;
    v.width = kWidth;
    v.height = kHeight;
    return avi_writer::PackRows(v, [frame](uint32_t x, uint32_t y) { return Pixel(frame, x, y); });
}

TEST(MappedChunks, GiveTheDecodersFramesWithoutReadingPackets)
{
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top row first" : "bottom row first");
        avi_writer::VideoStream v;
        v.width = kWidth;
        v.height = kHeight;
        v.topDown = topDown;
        const auto rows = [&v](uint32_t frame) {
            return avi_writer::PackRows(v, [frame](uint32_t x, uint32_t y) { return Pixel(frame, x, y); });
        };
        // Frames: 0, 1, a null chunk (1 again), 3, a chunk cut to half a picture, 5.
        const std::string cut = rows(4).substr(0, rows(4).size() / 2);
        const std::string path = fixtures::ScratchDir() + "/mapped.avi";
        ASSERT_TRUE(avi_writer::WriteBytes(
            path, avi_writer::Make(v, {{rows(0)}, {rows(1)}, {""}, {rows(3)}, {cut}, {rows(5)}})));
        auto engine = avitest::OpenEngine(path);
        ASSERT_TRUE(engine);
        FrameImage image(FrameLayout::Dib, kWidth, kHeight);
        const uint32_t shows[] = {0, 1, 1, 3};
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(avitest::FetchImage(*engine, i, image)) << engine->LastError();
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(image.Data()) + pixels::kDibHeaderSize,
                                    DibRows(0).size()) == DibRows(shows[i]));
        }
        EXPECT_EQ(engine->Stats().packets, 0u) << "read through the demuxer";
        ASSERT_TRUE(avitest::FetchImage(*engine, 5, image)) << engine->LastError();
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(image.Data()) + pixels::kDibHeaderSize,
                                DibRows(0).size()) == DibRows(5));
        // The cut chunk goes to the decoder, which cannot make a picture of it.
        EXPECT_FALSE(avitest::FetchImage(*engine, 4, image));
        EXPECT_GT(engine->Stats().packets, 0u);
        EXPECT_EQ(engine->Damage().lost, 1u);
    }
}

// A file cut short after it was opened (another program truncated it): the frames past the new
// end cannot be had, and fetching them does not stop the process.
TEST(MappedChunks, AFileCutShortWhileOpenGivesNoFramePastItsEnd)
{
    avi_writer::VideoStream v;
    v.width = kWidth;
    v.height = kHeight;
    std::vector<avi_writer::Chunk> chunks;
    for (uint32_t i = 0; i < 8; ++i)
        chunks.push_back({DibRows(i)});
    const std::string path = fixtures::ScratchDir() + "/cut.avi";
    const std::string bytes = avi_writer::Make(v, chunks);
    ASSERT_TRUE(avi_writer::WriteBytes(path, bytes));
    auto engine = avitest::OpenEngine(path);
    ASSERT_TRUE(engine);
    FrameImage image(FrameLayout::Dib, kWidth, kHeight);
    ASSERT_TRUE(avitest::FetchImage(*engine, 0, image));
    std::filesystem::resize_file(path, bytes.size() / 3);
    EXPECT_FALSE(avitest::FetchImage(*engine, 7, image));
    EXPECT_TRUE(avitest::FetchImage(*engine, 1, image)) << engine->LastError();  // still within the file
}

}  // namespace
