// Decoding ahead for an announced run gives the frames that plain fetching gives, for every
// step-th frame of a range and for a list of frames (neighbours, and frames far apart that a
// decoder seeks to), by one decoder or two; a fetch out of the run ends it; the frame handed
// out stays put while the thread decodes on.
#include "avi_test_util.h"
#include "media/colour/frame_converter.h"
#include "media/decode/read_ahead.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory_resource>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Source {
    const char* name;
    const char* args;
    int decoders;  // of a whole run: intra-only streams with keyframes close together take two
};

const Source kSources[] = {
    {"mpeg4", "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 120 -c:v mpeg4 -q:v 5 -bf 2 -g 30", 1},
    {"mjpeg_nulls", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 40 -vf \"select='not(between(n\\,5\\,7))'\" "
                    "-fps_mode passthrough -c:v mjpeg", 2},
    {"ffv1_every_12", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 61 -c:v ffv1 -g 12", 2},
    {"ffv1_every_1", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 31 -c:v ffv1 -g 1", 2},
    {"ffv1_every_40", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 61 -c:v ffv1 -g 40", 1},
    // Rows of 198 bytes are stored padded: decoded, so split.
    {"raw", "-f lavfi -i testsrc2=size=66x50:rate=25 -frames:v 23 -c:v rawvideo -pix_fmt bgr24", 2},
    // Unpadded rows are read from the file's map: nothing to decode, so one reader.
    {"raw_mapped", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 23 -c:v rawvideo -pix_fmt bgr24", 1},
};

class ReadAheadTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        m_path = fixtures::Video(std::string("readahead_") + GetParam().name + ".avi", GetParam().args);
        avitest::Opened plain = avitest::Open(m_path);
        ASSERT_TRUE(plain);
        m_sums = avitest::SequentialChecksums(*plain.source, plain.width, plain.height, plain.length);
    }
    std::string m_path;
    std::vector<uint64_t> m_sums;
};

TEST_P(ReadAheadTest, AnnouncedRunGivesThePlainFrames)
{
    // A caller that keeps up converts the frames itself; a slow one finds the ring full, and
    // the thread converts the frames it has not reached, newest first. A batch's source has
    // a decoder of fewer threads (none on two cores).
    for (const auto use : {media::FrameSourceUse::Fetches, media::FrameSourceUse::Batches})
    for (auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(2)}) {
        SCOPED_TRACE("pause " + std::to_string(pause.count()) + " ms, " +
                     (use == media::FrameSourceUse::Batches ? "batches" : "fetches"));
        avitest::Opened o = avitest::Open(m_path, use);
        ASSERT_TRUE(o);
        o.source->ReadAhead(0, o.length - 1);
        for (uint32_t i = 0; i < o.length; ++i) {
            ASSERT_EQ(avitest::DibChecksum(o.source->GetFrame(i), o.width, o.height), m_sums[i]) << "frame " << i;
            std::this_thread::sleep_for(pause);
        }
        EXPECT_EQ(o.source->GetFrame(o.length), nullptr);
    }
}

// Every step-th frame of a run, by one decoder or split between two, with a caller that keeps
// up and one that falls behind: the plain frames, and the run ends after its last one.
TEST_P(ReadAheadTest, EveryStepthFrameOfARunGivesThePlainFrames)
{
    for (const uint32_t step : {2u, 3u, 7u, 50u}) {
        for (auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(2)}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", pause " + std::to_string(pause.count()) + " ms");
            avitest::Opened o = avitest::Open(m_path, media::FrameSourceUse::Batches);
            ASSERT_TRUE(o);
            const uint32_t first = 1, last = o.length - 2;
            o.source->ReadAhead(first, last, pixels::FrameLayout::Dib, step);
            for (uint32_t i = first; i <= last; i += step) {
                ASSERT_EQ(avitest::DibChecksum(o.source->GetFrame(i), o.width, o.height), m_sums[i]) << "frame " << i;
                std::this_thread::sleep_for(pause);
            }
            // The frame after the run: fetched plainly.
            EXPECT_EQ(avitest::DibChecksum(o.source->GetFrame(last + 1), o.width, o.height), m_sums[last + 1]);
        }
    }
}

// The frames of a list, by neighbours, far apart and both, in runs of one decoder or two and
// for a caller that keeps up and one that falls behind: each still the bytes of that frame's
// still fetched alone (GetStill), and the run ends after the last one.
TEST_P(ReadAheadTest, ListedFramesAreTheFramesFetchedAlone)
{
    avitest::Opened plain = avitest::Open(m_path);
    ASSERT_TRUE(plain);
    const uint32_t n = plain.length;
    const size_t rowsBytes = size_t{plain.width} * 3u * plain.height;
    const std::vector<std::vector<uint32_t>> lists = {
        {1, 2, 3, 4, 5, 6},                                      // neighbours
        {0, n / 2, n - 1},                                       // far apart: seeks
        {1, 2, 9, 10, 11, n / 2, n / 2 + 1, n - 2},              // both
        {n - 1, 3, n - 1, 0, 7},                                 // out of order, twice
        {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, n - 3, n - 2, n + 7},  // one past the end
    };
    // The frames fetched alone, last first: each a jump.
    std::map<uint32_t, std::vector<uint8_t>> alone;
    for (uint32_t i = n; i-- > 0;) {
        const uint8_t* rgb = plain.source->GetStill(i);
        ASSERT_NE(rgb, nullptr) << "frame " << i;
        alone[i].assign(rgb, rgb + rowsBytes);
    }
    for (const std::vector<uint32_t>& list : lists) {
        for (auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(2)}) {
            std::string trace = "pause " + std::to_string(pause.count()) + " ms, frames";
            for (const uint32_t f : list)
                trace += " " + std::to_string(f);
            SCOPED_TRACE(trace);
            avitest::Opened o = avitest::Open(m_path, media::FrameSourceUse::Batches);
            ASSERT_TRUE(o);
            const media::FrameRun run = media::FrameRun::Listed(list);
            o.source->ReadAhead(run, pixels::FrameLayout::Rgb);
            for (uint64_t p = 0; p < run.Size() && run[p] < n; ++p) {
                const uint8_t* rgb = o.source->GetStill(run[p]);
                ASSERT_NE(rgb, nullptr) << "frame " << run[p] << ": " << o.source->LastError();
                ASSERT_TRUE(std::equal(rgb, rgb + rowsBytes, alone[run[p]].begin())) << "frame " << run[p];
                std::this_thread::sleep_for(pause);
            }
        }
    }
}

// A run of an intra-only stream whose keyframes lie close together is split between two
// decoders; others keep one. (The frames are checked above.)
TEST_P(ReadAheadTest, IntraOnlyRunsTakeTwoDecoders)
{
    avitest::Opened o = avitest::Open(m_path);
    ASSERT_TRUE(o);
    o.source->ReadAhead(0, o.length - 1);
    ASSERT_NE(o.source->GetFrame(0), nullptr);
    EXPECT_EQ(o.source->ReadAheadDecoders(), GetParam().decoders);
}

TEST_P(ReadAheadTest, FetchOutOfTheRunEndsIt)
{
    avitest::Opened o = avitest::Open(m_path);
    ASSERT_TRUE(o);
    const uint32_t n = o.length;
    auto check = [&](uint32_t i) {
        EXPECT_EQ(avitest::DibChecksum(o.source->GetFrame(i), o.width, o.height), m_sums[i]) << "frame " << i;
    };
    o.source->ReadAhead(5, n - 1);
    for (uint32_t i = 5; i < 15; ++i)
        check(i);
    check(14);        // the frame on hand again: the run goes on
    check(15);
    check(n * 3 / 4);  // a jump ahead: plain fetching from here
    check(n * 3 / 4 + 1);
    check(2);          // and back
    // A new run from the middle, broken off by a jump back at once.
    o.source->ReadAhead(n / 2, n - 1);
    check(n / 2);
    check(n / 2 + 1);
    check(1);
    // A run past the end is cut at the last frame.
    o.source->ReadAhead(n - 3, n + 50);
    for (uint32_t i = n - 3; i < n; ++i)
        check(i);
    EXPECT_EQ(o.source->GetFrame(n), nullptr);
}

TEST_P(ReadAheadTest, FrameHandedOutStaysUntilTheNextFetch)
{
    avitest::Opened o = avitest::Open(m_path);
    ASSERT_TRUE(o);
    o.source->ReadAhead(0, o.length - 1);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* dib = o.source->GetFrame(i);
        ASSERT_NE(dib, nullptr);
        // Meanwhile the thread fills every buffer it may use.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(avitest::DibChecksum(dib, o.width, o.height), m_sums[i]) << "frame " << i;
    }
}

// A batch takes its stills out of the read-ahead without a copy: each taken image holds the
// plain frame's rows, the spares handed in go round the ring (no image is made after the first
// few), and a frame fetched outside the run comes as a copy into the spare.
TEST_P(ReadAheadTest, TakenStillsAreThePlainFramesAndTheSparesGoRound)
{
    avitest::Opened plain = avitest::Open(m_path);
    avitest::Opened o = avitest::Open(m_path, media::FrameSourceUse::Batches);
    ASSERT_TRUE(plain && o);
    const size_t rowsBytes = size_t{o.width} * 3u * o.height;
    const uint32_t first = 2, last = o.length - 1;
    o.source->ReadAhead(first, last, pixels::FrameLayout::Rgb);
    std::vector<std::unique_ptr<pixels::FrameImage>> kept;  // a caller that keeps a few in hand
    std::vector<const pixels::FrameImage*> seen;
    for (uint32_t i = first; i <= last; ++i) {
        std::unique_ptr<pixels::FrameImage> spare;
        if (kept.size() == 3) {
            spare = std::move(kept.front());
            kept.erase(kept.begin());
        }
        std::unique_ptr<pixels::FrameImage> image = o.source->TakeStill(i, std::move(spare));
        ASSERT_TRUE(image) << "frame " << i;
        const uint8_t* expected = plain.source->GetFrameRgb(i);
        ASSERT_TRUE(expected);
        ASSERT_EQ(image->Layout(), pixels::FrameLayout::Rgb);
        ASSERT_TRUE(std::equal(image->Data(), image->Data() + rowsBytes, expected)) << "frame " << i;
        if (std::find(seen.begin(), seen.end(), image.get()) == seen.end())
            seen.push_back(image.get());
        kept.push_back(std::move(image));
    }
    // The ring's images and the caller's three, and no more, whatever the run's length.
    EXPECT_LT(seen.size(), size_t{o.length - first});
    // Outside a run: a copy of the frame, into the spare given.
    std::unique_ptr<pixels::FrameImage> spare = std::move(kept.front());
    const pixels::FrameImage* spareAt = spare.get();
    std::unique_ptr<pixels::FrameImage> image = o.source->TakeStill(0, std::move(spare));
    ASSERT_TRUE(image);
    EXPECT_EQ(image.get(), spareAt);
    EXPECT_TRUE(std::equal(image->Data(), image->Data() + rowsBytes, plain.source->GetFrameRgb(0)));
    EXPECT_FALSE(o.source->TakeStill(o.length, nullptr));
}

TEST_P(ReadAheadTest, DestroyedWhileReadingAhead)
{
    for (uint32_t fetched : {0u, 1u, 3u}) {
        avitest::Opened o = avitest::Open(m_path);
        ASSERT_TRUE(o);
        o.source->ReadAhead(0, o.length - 1);
        for (uint32_t i = 0; i < fetched; ++i)
            ASSERT_NE(o.source->GetFrame(i), nullptr);
        o.source.reset();  // joins the thread
        o.stream.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadAheadTest, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The read-ahead keeps to about a gigabyte: a run of pictures so large that two blocks of them
// would take more is decoded by one decoder (whose ring is smaller), one of smaller pictures is
// split as usual. The stream's chunks are a 16 x 16 JPEG; its frame rectangle says how large
// the pictures handed out are.
TEST(ReadAheadMemory, PicturesTooLargeForTwoBlocksKeepOneDecoder)
{
    const std::string jpeg = fixtures::ReadFile(fixtures::Video(
        "readahead_16x16.jpg", "-f lavfi -i testsrc2=size=16x16 -frames:v 1 -c:v mjpeg -f image2"));
    ASSERT_FALSE(jpeg.empty());
    struct Row {
        uint32_t side;
        int decoders;
    };
    for (const Row r : {Row{4000, 2}, Row{7800, 1}}) {
        SCOPED_TRACE(std::to_string(r.side) + " x " + std::to_string(r.side));
        avi_writer::VideoStream v;
        v.width = r.side;
        v.height = r.side;
        v.compression = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        const std::string path = fixtures::ScratchDir() + "/large.avi";
        ASSERT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(v, std::vector<avi_writer::Chunk>(8, {jpeg, true}))));
        avitest::Opened o = avitest::Open(path, media::FrameSourceUse::Batches);
        ASSERT_TRUE(o);
        o.source->ReadAhead(0, o.length - 1, pixels::FrameLayout::Rgb);
        ASSERT_NE(o.source->GetFrameRgb(0), nullptr) << o.source->LastError();
        EXPECT_EQ(o.source->ReadAheadDecoders(), r.decoders);
    }
}

namespace {

// Memory that runs out: `grants` allocations are served, the rest refused (std::bad_alloc).
const Source& SourceNamed(const std::string& name)
{
    return *std::find_if(std::begin(kSources), std::end(kSources), [&](const Source& s) { return s.name == name; });
}

class RationedMemory final : public std::pmr::memory_resource {
public:
    explicit RationedMemory(int grants) : m_left(grants) {}
    void Grant(int grants) { m_left = grants; }

private:
    void* do_allocate(size_t bytes, size_t alignment) override
    {
        if (m_left.fetch_sub(1) <= 0)
            throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override
    {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::atomic<int> m_left;
};

class ColourConversion final : public media::decode::PictureConversion {
public:
    bool Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error) override
    {
        return m_converter.Convert(picture, out, error);
    }

private:
    media::colour::FrameConverter m_converter;
};

}  // namespace

// A read-ahead's thread finds no memory for the place of a decoded frame: that frame fails
// with "out of memory" (the frames before it are the plain ones), the run ends with it, and
// the program goes on: the engine is the caller's again, and a run with memory to spare gives
// every frame. One decoder loses the frame after those it found room for; of two, either may
// lose one, and the other stops too.
TEST(ReadAheadMemory, NoMemoryForAFrameFailsThatFrameAndEndsTheRun)
{
    constexpr int kGrants = 3;  // places for three frames
    constexpr uint32_t kLast = 11;
    struct Row {
        const Source& source;
        int decoders;
    };
    // MPEG-4 with B-frames reorders: one decoder, frame after frame. FFV1 of keyframes only
    // is split between two wherever there are two cores.
    const int split = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    for (const Row& r : {Row{SourceNamed("mpeg4"), 1}, Row{SourceNamed("ffv1_every_1"), split}}) {
        SCOPED_TRACE(r.source.name);
        const auto engine =
            avitest::OpenEngine(fixtures::Video(std::string("readahead_") + r.source.name + ".avi", r.source.args), true);
        ASSERT_TRUE(engine);
        const uint32_t width = engine->Width(), height = engine->Height();
        std::vector<uint64_t> plain;
        for (uint32_t i = 0; i <= kLast; ++i) {
            pixels::FrameImage image(pixels::FrameLayout::Dib, width, height);
            ASSERT_TRUE(avitest::FetchImage(*engine, i, image)) << "frame " << i;
            plain.push_back(avitest::DibChecksum(image.Data(), width, height));
        }

        RationedMemory memory(kGrants);
        media::decode::ReadAhead ahead(
            *engine, 4, [] { return std::make_unique<ColourConversion>(); }, width, height, {}, &memory);
        ASSERT_TRUE(ahead.Start(0, kLast, pixels::FrameLayout::Dib));
        std::string error;
        uint32_t taken = 0;
        for (; const pixels::FrameImage* image = ahead.Take(error); ++taken) {
            ASSERT_LE(taken, static_cast<uint32_t>(kGrants)) << "more frames than places for them";
            EXPECT_EQ(avitest::DibChecksum(image->Data(), width, height), plain[taken]) << "frame " << taken;
        }
        EXPECT_EQ(error, "out of memory");
        if (r.decoders == 1) {
            EXPECT_EQ(taken, static_cast<uint32_t>(kGrants));
        }
        EXPECT_EQ(ahead.Decoders(), r.decoders);
        EXPECT_FALSE(ahead.Active());

        memory.Grant(1000);
        ASSERT_TRUE(ahead.Start(taken, kLast, pixels::FrameLayout::Dib));
        for (uint32_t i = taken; i <= kLast; ++i) {
            const pixels::FrameImage* image = ahead.Take(error);
            ASSERT_NE(image, nullptr) << "frame " << i << ": " << error;
            EXPECT_EQ(avitest::DibChecksum(image->Data(), width, height), plain[i]) << "frame " << i;
        }
        EXPECT_FALSE(ahead.Active());
    }
}

// The read-ahead hands out the frames of a list and no others, in order: before each Take the
// frame it expects is the list's next, each image the plain frame's, and the run is over after
// the last. Lists with neighbours and gaps far wider than the keyframe distance, over a stream
// that reorders (one decoder) and an intra-only one (two where there are two cores).
TEST(ReadAheadList, HandsOutExactlyTheListedFrames)
{
    for (const char* name : {"mpeg4", "ffv1_every_1", "ffv1_every_12"}) {
        SCOPED_TRACE(name);
        const Source& source = SourceNamed(name);
        const auto engine =
            avitest::OpenEngine(fixtures::Video(std::string("readahead_") + source.name + ".avi", source.args), true);
        ASSERT_TRUE(engine);
        const uint32_t width = engine->Width(), height = engine->Height(), n = engine->Length();
        std::vector<uint64_t> plain;
        for (uint32_t i = 0; i < n; ++i) {
            pixels::FrameImage image(pixels::FrameLayout::Dib, width, height);
            ASSERT_TRUE(avitest::FetchImage(*engine, i, image)) << "frame " << i;
            plain.push_back(avitest::DibChecksum(image.Data(), width, height));
        }
        media::decode::ReadAhead ahead(*engine, 4, [] { return std::make_unique<ColourConversion>(); }, width, height);
        const std::vector<std::vector<uint32_t>> lists = {
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, n - 1},
            {3, n / 2, n - 2},
            {0, 1, 2, 14, 15, 16, 17, n - 6, n - 5, n - 1},
        };
        for (const std::vector<uint32_t>& list : lists) {
            ASSERT_TRUE(ahead.Start(media::decode::FrameRun::Listed(list), pixels::FrameLayout::Dib));
            std::string error;
            for (const uint32_t frame : list) {
                ASSERT_TRUE(ahead.Active());
                ASSERT_EQ(ahead.Expected(), frame);
                const pixels::FrameImage* image = ahead.Take(error);
                ASSERT_NE(image, nullptr) << "frame " << frame << ": " << error;
                EXPECT_EQ(avitest::DibChecksum(image->Data(), width, height), plain[frame]) << "frame " << frame;
            }
            EXPECT_FALSE(ahead.Active());
        }
    }
}
