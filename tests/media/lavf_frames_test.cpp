// MP4, QuickTime and Matroska through the frame engine: frame i is the i-th picture the ffmpeg
// command line's straight decode presents (its edit list followed), whether fetched in order,
// after a jump back, or alone with a fresh engine; the count comes from the sample table
// without decoding.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "media/lavf/lavf_container.h"
#include "pixels/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/other_containers.h"

namespace {

using media::decode::EngineSetup;
using media::decode::FrameEngine;
using media::lavf::Family;
using media::lavf::LavfContainer;

using avitest::PictureMd5;
using avitest::StraightDecodeMd5s;

struct Fixture {
    const char* name;
    std::string path;
    Family family;
    bool hidden;  // an edit list hides pictures before frame 0
    AVRational rate = {25, 1};  // 0/0: variable rate; -1/-1: not looked at
};

std::string H264Source() { return fixtures::H264Mp4(); }
std::string HevcSource()
{
    return fixtures::Video("lavf_hevc.mp4",
                           "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 60 -c:v libx265 "
                           "-x265-params keyint=20:bframes=3:log-level=error -pix_fmt yuv420p");
}

// A copy starting 0.37 s in: the ffmpeg command line keeps the GOP before and writes an edit
// list that hides the pictures before that time.
std::string EditListCopy(const std::string& name, const std::string& source)
{
    return fixtures::Video(name, "-ss 0.37 -i '" + source + "' -c copy");
}

// Matroska written to a pipe: the muxer cannot go back, so the file has no cues (checked).
std::string MatroskaWithoutCues()
{
    const std::string path = fixtures::ScratchDir() + "/no_cues.mkv";
    EXPECT_EQ(fixtures::Run("ffmpeg -nostdin -v error -i '" + H264Source() + "' -c copy -f matroska - > '" + path + "'"), 0);
    EXPECT_EQ(fixtures::ReadFile(path).find("\x1C\x53\xBB\x6B"), std::string::npos) << "the file has cues";
    return path;
}

// A Matroska file cut short at 60% of its length, as a recording that stopped leaves it.
std::string MatroskaCutShort()
{
    const std::string whole = fixtures::ReadFile(MatroskaWithoutCues());
    const std::string path = fixtures::ScratchDir() + "/cut_short.mkv";
    EXPECT_TRUE(fixtures::WriteFile(path, whole.substr(0, whole.size() * 6 / 10)));
    return path;
}

std::vector<Fixture> Fixtures()
{
    return {
        {"h264 b-pyramid mp4", H264Source(), Family::IsoMedia, false},
        {"h264 mp4 with an edit list", fixtures::H264Mp4WithEditList(), Family::IsoMedia, true},
        // An empty edit first: the stream starts a second late. Frame 0 is still its first
        // picture.
        {"h264 mp4 with an empty edit", fixtures::Video("lavf_h264_delayed.mp4", "-itsoffset 1 -i '" + H264Source() + "' -c copy"),
         Family::IsoMedia, false},
        {"hevc mp4", HevcSource(), Family::IsoMedia, false},
        {"hevc mp4 with an edit list", EditListCopy("lavf_hevc_edit.mp4", HevcSource()), Family::IsoMedia, true},
        {"prores mov",
         fixtures::Video("lavf_prores.mov", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001 -frames:v 40 "
                                            "-c:v prores_ks -profile:v 2"),
         Family::IsoMedia, false, {30000, 1001}},
        {"h264 mkv with cues",
         fixtures::Video("lavf_h264.mkv", "-i '" + H264Source() + "' -c copy"), Family::Matroska, false},
        {"h264 mkv without cues", MatroskaWithoutCues(), Family::Matroska, false},
        // Cut within a GOP: pictures presented between those it holds were stored after the cut,
        // so its presentation times have gaps; what that makes of its rate is open.
        {"h264 mkv cut short", MatroskaCutShort(), Family::Matroska, false, {-1, -1}},
        {"vp9 webm", fixtures::Video("lavf_vp9.webm", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 "
                                                      "-c:v libvpx-vp9 -g 12 -deadline realtime -cpu-used 8"),
         Family::Matroska, false},
        {"variable rate mp4", fixtures::VariableRateMp4(), Family::IsoMedia, false, {0, 0}},
    };
}

std::unique_ptr<FrameEngine> OpenEngine(const LavfContainer& c)
{
    std::string error;
    auto packets = c.OpenPackets(error);
    EXPECT_TRUE(packets) << error;
    if (!packets)
        return nullptr;
    EngineSetup setup;
    setup.length = static_cast<uint32_t>(c.Frames());
    setup.width = static_cast<uint32_t>(c.Parameters().width);
    setup.height = static_cast<uint32_t>(c.Parameters().height);
    auto engine = FrameEngine::Open(std::move(packets), setup, error);
    EXPECT_TRUE(engine) << error;
    return engine;
}

std::string FetchMd5(FrameEngine& e, uint32_t i)
{
    const AVFrame* picture = nullptr;
    if (!e.Fetch(i, picture))
        return "failed: " + e.LastError();
    return PictureMd5(*picture);
}

TEST(LavfFrames, EveryFrameIsTheStraightDecodesPictureHoweverItIsReached)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.path.empty());
        const std::vector<std::string> expected = StraightDecodeMd5s(f.path);
        ASSERT_GT(expected.size(), 10u);

        std::string error;
        auto container = LavfContainer::Open(f.path, avitest::FamilyOf(f.path), error);
        ASSERT_TRUE(container) << error;
        EXPECT_EQ(container->Kind(), f.family);
        // The count comes from the table, before any picture is decoded.
        EXPECT_EQ(container->Frames(), static_cast<int64_t>(expected.size()));
        EXPECT_EQ(container->Table().LeadingHidden() > 0, f.hidden);
        const auto& timing = container->Timing();
        if (f.rate.den >= 0) {
            EXPECT_EQ(timing.constant, f.rate.den != 0);
        }
        if (timing.constant && f.rate.den > 0) {
            EXPECT_EQ(timing.rate.num, f.rate.num);
            EXPECT_EQ(timing.rate.den, f.rate.den);
        }
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(container->Frames(), expected.size()));

        // In order.
        auto run = OpenEngine(*container);
        ASSERT_TRUE(run);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(FetchMd5(*run, i), expected[i]) << "frame " << i << " in order";

        // Jumps back and forth over GOP boundaries: from the end backwards, every third.
        auto jumps = OpenEngine(*container);
        ASSERT_TRUE(jumps);
        for (uint32_t i = n; i-- > 0;)
            EXPECT_EQ(FetchMd5(*jumps, i), expected[i]) << "frame " << i << " going back";
        for (uint32_t i = 0; i < n; i += 3)
            EXPECT_EQ(FetchMd5(*jumps, (i * 7) % n), expected[(i * 7) % n]) << "frame " << (i * 7) % n;

        // Alone: a fresh engine for each of a spread of frames.
        for (uint32_t i : {0u, 1u, n / 3, n / 2 + 1, n - 2, n - 1}) {
            auto alone = OpenEngine(*container);
            ASSERT_TRUE(alone);
            EXPECT_EQ(FetchMd5(*alone, i), expected[i]) << "frame " << i << " alone";
        }
    }
}

// The pictures of a stream whose display matrix turns them, turned as the ffmpeg command line's
// automatic rotation turns them (what phones mean by it).
TEST(LavfFrames, TheDisplayMatrixSaysHowToStandThePicturesUpright)
{
    for (int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string path = fixtures::RotatedMp4(degrees);
        const std::vector<std::string> upright = StraightDecodeMd5s(path);  // turned by ffmpeg
        ASSERT_FALSE(upright.empty());
        std::string error;
        auto container = LavfContainer::Open(path, avitest::FamilyOf(path), error);
        ASSERT_TRUE(container) << error;
        const int turns = container->ClockwiseTurns();
        EXPECT_EQ(turns != 0, degrees != 0);

        auto engine = OpenEngine(*container);
        ASSERT_TRUE(engine);
        const AVFrame* stored = nullptr;
        ASSERT_TRUE(engine->Fetch(0, stored)) << engine->LastError();
        ASSERT_EQ(stored->format, AV_PIX_FMT_YUV420P);
        // Each plane turned on its own: the chroma planes are half the size either way.
        media::FramePtr turned(av_frame_alloc());
        turned.get()->format = stored->format;
        turned.get()->width = turns % 2 ? stored->height : stored->width;
        turned.get()->height = turns % 2 ? stored->width : stored->height;
        ASSERT_GE(av_frame_get_buffer(turned.get(), 0), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const uint32_t w = static_cast<uint32_t>(plane ? stored->width / 2 : stored->width);
            const uint32_t h = static_cast<uint32_t>(plane ? stored->height / 2 : stored->height);
            pixels::RotateClockwise(stored->data[plane], w, h, stored->linesize[plane], 1, turns,
                                    turned.get()->data[plane], turned.get()->linesize[plane]);
        }
        EXPECT_EQ(PictureMd5(*turned.get()), upright[0]);
    }
}

// Where the count comes from, and the files that cannot be read or hold fragments.
TEST(LavfFrames, CountsFromTheSampleTablesOrTheDemuxerPass)
{
    const std::string mp4 = H264Source();
    const std::string fragmented = fixtures::Video("lavf_fragmented.mp4", "-i '" + mp4 +
                                                                              "' -c copy -movflags frag_keyframe+empty_moov");
    const struct {
        const char* name;
        std::string path;
        media::lavf::CountSource source;
    } cases[] = {
        {"mp4", mp4, media::lavf::CountSource::SampleTable},
        {"mp4 with an edit list", fixtures::H264Mp4WithEditList(), media::lavf::CountSource::SampleTable},
        // Read whole at open: the fragments' own tables count its samples.
        {"fragmented mp4", fragmented, media::lavf::CountSource::SampleTable},
        {"mkv", MatroskaWithoutCues(), media::lavf::CountSource::DemuxPass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> expected = StraightDecodeMd5s(c.path);
        std::string error;
        auto container = LavfContainer::Open(c.path, avitest::FamilyOf(c.path), error);
        ASSERT_TRUE(container) << error;
        EXPECT_EQ(container->Frames(), static_cast<int64_t>(expected.size()));
        EXPECT_EQ(container->FramesFrom(), c.source);
        // A fragmented file's frames are as exact as the others'.
        auto engine = OpenEngine(*container);
        ASSERT_TRUE(engine);
        const auto n = static_cast<uint32_t>(expected.size());
        for (uint32_t i : {n * 2 / 3, 3u, n - 1, n / 3})
            EXPECT_EQ(FetchMd5(*engine, i), expected[i]) << "frame " << i;
    }

    // An MP4 whose recording stopped before its index was written: said so.
    const std::string whole = fixtures::ReadFile(mp4);
    ASSERT_NE(whole.find("moov"), std::string::npos);
    const std::string unfinished = fixtures::ScratchDir() + "/unfinished.mp4";
    ASSERT_TRUE(fixtures::WriteFile(unfinished, whole.substr(0, whole.rfind("moov") - 4)));
    std::string error;
    EXPECT_FALSE(LavfContainer::Open(unfinished, media::lavf::Family::IsoMedia, error));
    EXPECT_NE(error.find("(the moov box) was never written"), std::string::npos) << error;
}

}  // namespace
