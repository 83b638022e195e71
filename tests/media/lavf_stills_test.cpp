// MP4, QuickTime and Matroska through the video source the programs use: the stream's facts,
// its frames the same however they are reached, variable-rate clocks, and pictures turned
// upright by the display matrix (or kept as stored).
#include "media/frame_source.h"
#include "pixels/rotate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/other_containers.h"

namespace {

using media::FrameSource;
using media::VideoStream;
using media::CountSource;

std::unique_ptr<VideoStream> OpenAll(const std::string& path)
{
    std::string error;
    auto stream = VideoStream::Open(path, &error);
    EXPECT_TRUE(stream) << error;
    return stream;
}

std::vector<uint8_t> Copy(const uint8_t* rows, size_t bytes)
{
    return rows ? std::vector<uint8_t>(rows, rows + bytes) : std::vector<uint8_t>{};
}

TEST(LavfStills, TheStreamsFactsAndTheKindsOfFileTaken)
{
    const std::string mp4 = fixtures::H264Mp4();
    auto stream = OpenAll(mp4);
    ASSERT_TRUE(stream);
    const media::VideoFacts& facts = stream->Facts();
    EXPECT_EQ(facts.kind, "MP4/QuickTime");
    EXPECT_EQ(facts.storedWidth, 160u);
    EXPECT_EQ(facts.storedHeight, 120u);
    EXPECT_EQ(facts.frames, 90u);
    EXPECT_EQ(facts.framesFrom, CountSource::SampleTable);
    EXPECT_EQ(facts.rate, (media::Fraction{25, 1}));
    EXPECT_FALSE(facts.variableRate);
    EXPECT_EQ(facts.codecName, "h264");
    EXPECT_EQ(facts.codecTag, 0x31637661u);  // avc1
    EXPECT_TRUE(stream->Clocks().empty());

    // Matroska: counted by the demuxer's pass.
    auto mkv = OpenAll(fixtures::Video("lavf_h264.mkv", "-i '" + mp4 + "' -c copy"));
    ASSERT_TRUE(mkv);
    EXPECT_EQ(mkv->Facts().framesFrom, CountSource::DemuxPass);
    EXPECT_EQ(mkv->Facts().kind, "Matroska/WebM");
    EXPECT_EQ(mkv->Length(), 90u);
}

// A variable-rate stream: named by clocks, one a frame, unique and rising.
TEST(LavfStills, AVariableRateStreamHasAClockForEveryFrame)
{
    auto stream = OpenAll(fixtures::VariableRateMp4());
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->Facts().variableRate);
    const auto& clocks = stream->Clocks();
    ASSERT_EQ(clocks.size(), stream->Length());
    for (size_t i = 1; i < clocks.size(); ++i) {
        const bool rises = clocks[i].second > clocks[i - 1].second ||
                           (clocks[i].second == clocks[i - 1].second && clocks[i].withinSecond > clocks[i - 1].withinSecond);
        EXPECT_TRUE(rises) << "frame " << i;
    }
    EXPECT_EQ(clocks.front().second, 0u);
    EXPECT_EQ(clocks.back().second, 2u);  // 60 frames of about 1/25 s
    // The average rate: 60 frames over their duration, about 25 a second.
    const double rate = stream->Facts().Fps();
    EXPECT_NEAR(rate, 25.0, 0.5);
}

// Every frame of an MP4 with an edit list alone, after jumps, and in a batch's run: the same
// bytes.
TEST(LavfStills, FramesAreTheSameHoweverTheyAreReached)
{
    const std::string path = fixtures::H264Mp4WithEditList();
    auto stream = OpenAll(path);
    ASSERT_TRUE(stream);
    const uint32_t n = stream->Length();
    const size_t bytes = size_t{160} * 120 * 3;
    auto run = FrameSource::Open(*stream, nullptr, media::FrameSourceUse::Batches);
    ASSERT_TRUE(run);
    run->ReadAhead(0, n - 1, media::FrameLayout::Rgb);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < n; ++i)
        frames.push_back(Copy(run->GetFrameRgb(i), bytes));
    auto jumps = FrameSource::Open(*stream);
    ASSERT_TRUE(jumps);
    for (uint32_t i = n; i-- > 0;) {
        ASSERT_FALSE(frames[i].empty()) << "frame " << i;
        EXPECT_EQ(Copy(jumps->GetFrameRgb(i), bytes), frames[i]) << "frame " << i << " going back";
    }
}

// Turned upright as the display matrix says, in every layout and in a run; or kept as stored.
TEST(LavfStills, PicturesAreTurnedUprightByTheDisplayMatrix)
{
    auto upright = OpenAll(fixtures::H264Mp4());
    ASSERT_TRUE(upright);
    auto plain = FrameSource::Open(*upright);
    ASSERT_TRUE(plain);
    const uint32_t w = 160, h = 120;
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        auto stream = OpenAll(fixtures::RotatedMp4(degrees));
        ASSERT_TRUE(stream);
        const int turns = stream->Facts().turns;
        ASSERT_NE(turns, 0);
        const bool across = turns % 2 == 1;
        auto turned = FrameSource::Open(*stream, nullptr, media::FrameSourceUse::Batches);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->StillWidth(), across ? h : w);
        EXPECT_EQ(turned->StillHeight(), across ? w : h);
        ASSERT_EQ(turned->PictureNotes().size(), 1u);
        EXPECT_NE(turned->PictureNotes()[0].find("turned upright"), std::string::npos);

        turned->ReadAhead(0, 89, media::FrameLayout::Rgb, 11);
        for (uint32_t i = 0; i < 90; i += 11) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const std::vector<uint8_t> stored = Copy(plain->GetFrameRgb(i), size_t{w} * h * 3);
            std::vector<uint8_t> expected(stored.size());
            pixels::RotateClockwise(stored.data(), w, h, w * 3, 3, turns, expected.data(),
                                    static_cast<ptrdiff_t>(turned->StillWidth()) * 3);
            EXPECT_EQ(Copy(turned->GetFrameRgb(i), stored.size()), expected) << "in a run";
        }
        // Alone, as a DIB (bottom row first, padded rows): the same picture.
        auto alone = FrameSource::Open(*stream);
        ASSERT_TRUE(alone);
        const std::vector<uint8_t> rgb = Copy(alone->GetFrameRgb(45), size_t{w} * h * 3);
        const uint8_t* dib = alone->GetFrame(45);
        ASSERT_TRUE(dib);
        const uint32_t sw = alone->StillWidth(), sh = alone->StillHeight();
        const size_t stride = (size_t{sw} * 3 + 3) & ~size_t{3};
        for (uint32_t y = 0; y < sh; ++y) {
            const uint8_t* dibRow = dib + 40 + (sh - 1 - y) * stride;
            for (uint32_t x = 0; x < sw; ++x)
                ASSERT_TRUE(dibRow[x * 3] == rgb[(y * sw + x) * 3 + 2] && dibRow[x * 3 + 2] == rgb[(y * sw + x) * 3])
                    << x << "," << y;
        }

        // Kept as stored.
        media::PictureOptions keep;
        keep.keepOrientation = true;
        std::string error;
        ASSERT_TRUE(alone->SetPictureOptions(keep, error)) << error;
        EXPECT_EQ(alone->StillWidth(), w);
        EXPECT_TRUE(alone->PictureNotes().empty());
        EXPECT_EQ(Copy(alone->GetFrameRgb(45), size_t{w} * h * 3), Copy(plain->GetFrameRgb(45), size_t{w} * h * 3));
    }
}

}  // namespace
