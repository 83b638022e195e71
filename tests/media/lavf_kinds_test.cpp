// MXF (OP1a and OP-Atom), ASF/WMV and 3GP opened through the registry of kinds, as the
// programs open them: the kind is told from the content, the count is the ffmpeg command line's
// straight decode's, and frame i is that decode's picture i however it is reached (in order,
// after a jump back, alone with a fresh decoder, in a batch read ahead); the seeks land at a
// keyframe at or before the one asked for; a file cut short gives the frames it holds or a clear
// error, never a wrong picture; the start timecode a file states is in the facts.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "media/file_kinds.h"
#include "media/frame_source.h"
#include "media/lavf/demuxer.h"
#include "media/lavf/lavf_container.h"
#include "media/lavf/timecode_tag.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using media::decode::EngineSetup;
using media::decode::FrameEngine;
using media::FrameSource;
using media::FrameSourceUse;
using media::SourceTimecode;
using media::VideoStream;

struct KindCase {
    const char* name;
    const char* file;  // the fixture's name, its extension the kind's
    const char* make;  // the ffmpeg command line's options that make it, or a bash command (shell)
    const char* kind;  // the registry's name of its kind
    uint32_t width, height;  // of the pictures a decoder presents
    media::Fraction rate;
    bool shell = false;  // `make` is a bash command writing "$OUT"
};

std::string Make(const KindCase& c)
{
    return c.shell ? fixtures::Made(c.file, c.make) : fixtures::Video(c.file, c.make);
}

const KindCase kCases[] = {
    // With sound interleaved, as recordings have it. (FFmpeg's MXF muxer then leaves out the
    // last pictures of the last GOP, and the index entry of its keyframe presents it past the
    // stream's end: libavformat gives that keyframe no presentation time.)
    {"mxf op1a, mpeg-2 long gop with b-frames", "kinds_mpeg2.mxf",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=r=48000:d=4 -frames:v 100 -c:v mpeg2video -bf 2 "
     "-g 12 -c:a pcm_s16le -f mxf",
     "MXF", 160, 120, {25, 1}},
    {"mxf op1a, dv", "kinds_dv.mxf",
     "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 24 -c:v dvvideo -pix_fmt yuv420p -f mxf", "MXF", 720, 576,
     {25, 1}},
    // DNxHD codes 1088 lines of a 1080-line picture, the size the MXF descriptor stores.
    {"mxf op-atom, dnxhd 1080p", "kinds_dnxhd_atom.mxf",
     "-f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 20 -c:v dnxhd -b:v 36M -pix_fmt yuv422p -f mxf_opatom",
     "MXF", 1920, 1080, {25, 1}},
    // GStreamer's muxer writes its own partitions and index.
    {"mxf op1a by GStreamer's mxfmux, mpeg-2 with b-frames", "kinds_gst_mpeg2.mxf",
     "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 100 -c:v mpeg2video -bf 2 -g 12 "
     "-f mpeg2video video.m2v; gst-launch-1.0 -q filesrc location=video.m2v ! mpegvideoparse ! mxfmux ! "
     "filesink location=\"$OUT\"",
     "MXF", 160, 120, {25, 1}, true},
    // With sound interleaved.
    {"asf, wmv2", "kinds_wmv2.wmv",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=r=44100:d=4 -frames:v 100 -c:v wmv2 -g 12 "
     "-c:a wmav2 -f asf",
     "ASF/WMV", 160, 120, {25, 1}},
    // Milliseconds step by 33 and 34 at this rate: the rate is the one every time fits.
    {"asf, ms-mpeg4 v3 at 30000/1001", "kinds_msmpeg4.asf",
     "-f lavfi -i testsrc2=size=160x120:rate=30000/1001 -frames:v 100 -c:v msmpeg4 -g 30 -f asf", "ASF/WMV", 160,
     120, {30000, 1001}},
    {"3gp, h.263", "kinds_h263.3gp",
     "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 60 -c:v h263 -g 12 -f 3gp", "MP4/QuickTime", 352, 288,
     {25, 1}},
};

TEST(LavfKinds, EveryFrameIsTheStraightDecodesPictureHoweverItIsReached)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c);
        ASSERT_FALSE(path.empty());
        const std::vector<std::string> expected = avitest::StraightDecodeMd5s(path);
        ASSERT_GE(expected.size(), 20u);

        std::string error;
        const auto stream = VideoStream::Open(path, &error);
        ASSERT_TRUE(stream) << error;
        const media::VideoFacts& facts = stream->Facts();
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.storedWidth, c.width);
        EXPECT_EQ(facts.storedHeight, c.height);
        EXPECT_EQ(facts.frames, expected.size());
        EXPECT_EQ(facts.rate, c.rate);
        EXPECT_FALSE(facts.variableRate);
        const auto n = static_cast<uint32_t>(std::min<size_t>(facts.frames, expected.size()));

        // In order, then back from the end (each frame after a jump back) and about.
        avitest::ExpectFramesHoweverReached(*stream, expected, {});

        // Alone: a fresh decoder for each frame. The last one is reached by a seek, not by
        // decoding the stream from its start.
        for (uint32_t i = 0; i < n; ++i) {
            auto alone = avitest::OpenStreamEngine(*stream);
            ASSERT_TRUE(alone);
            EXPECT_EQ(avitest::FetchMd5(*alone, i), expected[i]) << "frame " << i << " alone";
            if (i == n - 1) {
                EXPECT_LT(alone->Stats().packets, n / 2) << "the last frame alone was decoded from the start";
            }
        }

        // In a batch read ahead, as the programs convert a run, and fetched backwards: the same
        // stills.
        avitest::ExpectBatchLikeFetches(*stream);
    }
}

// A seek lands at the keyframe asked for or one before it, and the packet it lands at is the
// pass's sample: the same place in the file and the same times. MXF's index table lands it
// exactly, where it gives the keyframe a presentation time or the stream none; ASF's index
// names one keyframe a second, so a keyframe whose group of pictures holds no whole second is
// reached from the one before.
TEST(LavfKinds, SeeksLandAtTheKeyframeAskedForOrBefore)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c);
        std::string error;
        const auto container = media::lavf::LavfContainer::Open(path, avitest::FamilyOf(path), error);
        ASSERT_TRUE(container) << error;
        const media::lavf::SampleTable& table = container->Table();
        ASSERT_GT(table.Keyframes().size(), 1u);
        auto demux = media::lavf::Demuxer::Open(path, container->Kind(), error);
        ASSERT_TRUE(demux) << error;
        const auto& samples = table.Samples();
        const bool timed = std::any_of(samples.begin(), samples.end(),
                                       [](const media::lavf::Sample& s) { return s.pts != AV_NOPTS_VALUE; });
        for (const int64_t key : table.Keyframes()) {
            const bool exact = container->Kind() != media::lavf::Family::Asf &&
                               (!timed || samples[static_cast<size_t>(key)].pts != AV_NOPTS_VALUE);
            const int64_t landed = demux->SeekTo(table, key);
            EXPECT_GE(landed, 0) << "keyframe " << key;
            EXPECT_LE(landed, key);
            if (exact) {
                EXPECT_EQ(landed, key);
            }
            // The packets that follow are the table's, in its order.
            media::PacketPtr packet(av_packet_alloc());
            int64_t chunk = -1;
            for (int64_t expectedChunk = landed; expectedChunk >= 0 && expectedChunk <= key; ++expectedChunk) {
                ASSERT_TRUE(demux->Read(table, packet.get(), chunk, error)) << error;
                EXPECT_EQ(chunk, expectedChunk);
            }
        }
    }
}

// The first 60% of each file, as a recording that stopped leaves it: it opens with the pictures
// a straight decode of it makes, each the same as that decode's (the last, whose sample the
// cut may leave partial, only fetched), or it is refused with a reason.
TEST(LavfKinds, AFileCutShortGivesTheFramesItHoldsOrAClearError)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string whole = fixtures::ReadFile(Make(c));
        ASSERT_FALSE(whole.empty());
        const std::string path = fixtures::ScratchDir() + "/cut_" + c.file;
        ASSERT_TRUE(fixtures::WriteFile(path, whole.substr(0, whole.size() * 6 / 10)));
        std::string error;
        const auto stream = VideoStream::Open(path, &error);
        if (!stream) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(stream->Facts().kind, c.kind);
        const std::vector<std::string> expected = avitest::StraightDecodeMd5s(path);
        const uint32_t n = stream->Facts().frames;
        EXPECT_EQ(n, expected.size());
        ASSERT_GE(n, 2u);
        auto inOrder = avitest::OpenStreamEngine(*stream);
        ASSERT_TRUE(inOrder);
        for (uint32_t i = 0; i + 1 < n && i < expected.size(); ++i)
            EXPECT_EQ(avitest::FetchMd5(*inOrder, i), expected[i]) << "frame " << i << " in order";
        EXPECT_EQ(avitest::FetchMd5(*inOrder, n - 1).find("failed"), std::string::npos) << "the last frame";
        for (const uint32_t i : {n - 2, n / 2, 1u}) {
            auto alone = avitest::OpenStreamEngine(*stream);
            ASSERT_TRUE(alone);
            if (i < expected.size()) {
                EXPECT_EQ(avitest::FetchMd5(*alone, i), expected[i]) << "frame " << i << " alone";
            }
        }
        auto past = avitest::OpenStreamEngine(*stream);
        ASSERT_TRUE(past);
        const AVFrame* none = nullptr;
        EXPECT_FALSE(past->Fetch(n, none)) << "a frame past the cut";
    }
}

// The start timecode of an MP4's or QuickTime's timecode track and of an MXF file's timecode
// component, with the frames a second it counts; none where the file states none.
TEST(LavfKinds, TheStartTimecodeAFileStatesIsInTheFacts)
{
    const std::string pattern = "-f lavfi -i testsrc2=size=64x48:rate=";
    const struct {
        const char* file;
        std::string make;
        std::optional<SourceTimecode> timecode;
        uint32_t fps;
    } cases[] = {
        {"tc_drop.mov", pattern + "30000/1001 -frames:v 10 -c:v mpeg4 -timecode '10:00:00;00'",
         SourceTimecode{10, 0, 0, 0, true}, 30},
        {"tc_drop.mp4", pattern + "30000/1001 -frames:v 10 -c:v mpeg4 -timecode '00:59:59;28'",
         SourceTimecode{0, 59, 59, 28, true}, 30},
        {"tc.mxf", pattern + "25 -frames:v 10 -c:v mpeg2video -timecode 01:00:00:00 -f mxf",
         SourceTimecode{1, 0, 0, 0, false}, 25},
        {"tc_drop.mxf", pattern + "30000/1001 -frames:v 10 -c:v mpeg2video -timecode '00:59:59;28' -f mxf",
         SourceTimecode{0, 59, 59, 28, true}, 30},
        {"tc_none.mov", pattern + "25 -frames:v 10 -c:v mpeg4", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixtures::Video(c.file, c.make);
        std::string error;
        const auto stream = VideoStream::Open(path, &error);
        ASSERT_TRUE(stream) << error;
        EXPECT_EQ(stream->Facts().startTimecode, c.timecode);
        EXPECT_EQ(stream->Facts().timecodeFps, c.fps);
    }
}

TEST(LavfKinds, TimecodeTagsAreReadStrictly)
{
    const struct {
        const char* text;
        uint32_t fps;
        std::optional<SourceTimecode> timecode;
    } cases[] = {
        {"01:02:03:04", 25, SourceTimecode{1, 2, 3, 4, false}},
        {"10:00:00;00", 30, SourceTimecode{10, 0, 0, 0, true}},
        {"00:59:59.29", 30, SourceTimecode{0, 59, 59, 29, true}},
        {"23:59:59:59", 60, SourceTimecode{23, 59, 59, 59, false}},
        {"00:00:00:25", 25, std::nullopt},  // frames past the rate
        {"00:60:00:00", 25, std::nullopt},
        {"00:00:60:00", 25, std::nullopt},
        {"00:00:00;00", 25, std::nullopt},  // drop-frame at a rate no multiple of 30
        {"01:02:03", 25, std::nullopt},
        {"01:02:03:04 ", 25, std::nullopt},
        {"01-02-03-04", 25, std::nullopt},
        {"", 25, std::nullopt},
        {"01:02:03:04", 0, std::nullopt},  // no rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(media::lavf::ParseTimecodeTag(c.text, c.fps), c.timecode);
    }
    EXPECT_EQ(media::lavf::TimecodeFps(30000, 1001), 30u);
    EXPECT_EQ(media::lavf::TimecodeFps(24000, 1001), 24u);
    EXPECT_EQ(media::lavf::TimecodeFps(60000, 1001), 60u);
    EXPECT_EQ(media::lavf::TimecodeFps(25, 1), 25u);
    EXPECT_EQ(media::lavf::TimecodeFps(0, 1), 0u);
}

// The kinds told from the content: MXF by its header partition pack key (after a run-in the
// head holds), ASF by its header object's GUID; and their names' extensions.
TEST(LavfKinds, TheKindIsToldFromTheFilesFirstBytes)
{
    const std::string mxfKey("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02\x04\x00\x83\x00\x00\x68", 20);
    const std::string asfGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C\x53\x02\x00\x00", 20);
    std::string bodyPartition = mxfKey;
    bodyPartition[13] = '\x03';
    std::string badStatus = mxfKey;
    badStatus[14] = '\x05';
    std::string otherGuid = asfGuid;
    otherGuid[15] = '\x6D';
    const struct {
        const char* name;
        std::string head;
        const char* kind;  // null: none
    } cases[] = {
        {"mxf header partition", mxfKey, "MXF"},
        {"mxf after a run-in", std::string(20, '\xAA') + mxfKey, "MXF"},
        {"mxf body partition first", bodyPartition, nullptr},
        {"mxf header of no status", badStatus, nullptr},
        {"mxf key cut short", mxfKey.substr(0, 15), nullptr},
        {"a partition key in the run-in", bodyPartition + mxfKey, nullptr},
        {"asf header object", asfGuid, "ASF/WMV"},
        {"another guid", otherGuid, nullptr},
        {"3gp", std::string("\x00\x00\x00\x1C" "ftyp3gp4\x00\x00\x02\x00", 16), "MP4/QuickTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* head = reinterpret_cast<const uint8_t*>(c.head.data());
        const media::FileKind* kind = media::KindOfContent(std::span<const uint8_t>(head, c.head.size()));
        EXPECT_EQ(kind ? kind->name : "none", c.kind ? c.kind : "none");
    }
    for (const auto& [extension, kind] : {std::pair{"MXF", "MXF"}, std::pair{"wmv", "ASF/WMV"},
                                          std::pair{"Asf", "ASF/WMV"}, std::pair{"3gp", "MP4/QuickTime"},
                                          std::pair{"3G2", "MP4/QuickTime"}}) {
        const media::FileKind* k = media::KindOfExtension(extension);
        ASSERT_TRUE(k) << extension;
        EXPECT_EQ(k->name, kind) << extension;
    }
}

}  // namespace
