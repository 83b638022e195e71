// Keyframes only: the frames whose pictures are the index's keyframes, each decoded from its
// keyframe's packet alone (no other packet reaches the decoder), each still the bytes of that
// frame fetched as any fetch would; a keyframe the decoder does not confirm is refused.
#include "avi_test_util.h"
#include "media/decode/keyframe_fetch.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<uint32_t>;

struct KeyCase {
    const char* name;   // and the extension
    std::string args;   // ffmpeg's
    Frames expected;    // the frames written
    bool packetsAlone;  // placing the keyframes decodes nothing (else it decodes their stretches)
    bool leading;       // some keyframe's picture is displayed after leading pictures
};

const std::string kSrc = "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 100 ";
const std::string kOpenGop = "-c:v libx264 -x264-params keyint=30:min-keyint=30:open-gop=1:bframes=2:"
                             "b-pyramid=none:scenecut=0 -pix_fmt yuv420p";

std::string Fixture(const KeyCase& c)
{
    if (std::string(c.name) == "h264_open_gop.mkv")
        return fixtures::Video(c.name, "-i '" + fixtures::Video("keys_h264_open_gop.mp4", kSrc + kOpenGop) + "' -c copy");
    return fixtures::Video(std::string("keys_") + c.name, c.args);
}

std::vector<KeyCase> Cases()
{
    return {
        {"h264_closed_gop.mp4", kSrc + "-c:v libx264 -g 30 -bf 2 -x264-params scenecut=0 -pix_fmt yuv420p",
         {0, 30, 60, 90}, true, false},
        {"h264_open_gop.mp4", kSrc + kOpenGop, {0, 30, 60, 90}, true, true},
        {"h264_open_gop.mkv", "", {0, 30, 60, 90}, true, true},
        // AVI keeps no times: the B-VOPs after each keyframe, read not decoded, are its leading
        // pictures.
        {"mpeg4_bframes.avi", kSrc + "-c:v mpeg4 -bf 2 -g 30 -q:v 5", {0, 30, 60, 90}, true, true},
        {"mpeg2_open_gop.ts", kSrc + "-c:v mpeg2video -bf 2 -g 15 -q:v 5",
         {0, 15, 30, 45, 60, 75, 90}, true, true},
        {"mjpeg.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 12 -c:v mjpeg",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, false},
        // H.264 in AVI: no times, and B pictures that others refer to: each stretch is decoded
        // as far as its keyframe's picture to place it; the stills are still decoded alone.
        {"h264_bframes.avi", kSrc + "-c:v libx264 -g 30 -bf 2 -x264-params scenecut=0 -pix_fmt yuv420p",
         {0, 30, 60, 90}, false, false},
    };
}

std::vector<uint8_t> StillBytes(media::FrameSource& source, uint32_t frame)
{
    const uint8_t* rows = source.GetStill(frame);
    if (!rows)
        return {};
    return std::vector<uint8_t>(rows, rows + size_t{source.StillWidth()} * source.StillHeight() * 3);
}

class KeyframesTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyframesTest, WritesTheKeyframesDecodedAloneAsTheirFramesAreFetched)
{
    const KeyCase& c = GetParam();
    const std::string path = Fixture(c);
    avitest::Opened keys = avitest::Open(path, media::FrameSourceUse::Batches);
    avitest::Opened plain = avitest::Open(path);
    ASSERT_TRUE(keys && plain);
    const uint32_t last = keys.length - 1;

    const auto before = keys.source->Counts();
    const std::optional<Frames> listed = keys.source->IndexKeyframes(0, last);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, c.expected);
    keys.source->ReadKeyframes(0, last);
    const auto placed = keys.source->Counts();
    if (c.packetsAlone) {
        EXPECT_EQ(placed.sent, before.sent) << "placing the keyframes decoded packets";
    }
    for (const uint32_t frame : *listed) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<uint8_t> key = StillBytes(*keys.source, frame);
        ASSERT_FALSE(key.empty()) << keys.source->LastError();
        EXPECT_FALSE(keys.source->NotKeyframe());
        EXPECT_TRUE(keys.source->Marks().keyframe);
        EXPECT_TRUE(key == StillBytes(*plain.source, frame)) << "not the still of the frame";
    }
    // One packet sent and one picture put out a keyframe: nothing between them was decoded.
    const auto run = keys.source->Counts();
    EXPECT_EQ(run.sent - placed.sent, listed->size());
    EXPECT_EQ(run.pictures - placed.pictures, listed->size());

    // Where the pictures lie: after leading pictures for an open GOP.
    auto engine = avitest::OpenStreamEngine(*keys.stream);
    ASSERT_TRUE(engine);
    bool anyLeading = false;
    for (const media::decode::KeyframePlace& p : engine->PlaceKeyframes(0, last))
        anyLeading = anyLeading || int64_t{p.frame} != p.chunk;
    EXPECT_EQ(anyLeading, c.leading);
}

TEST_P(KeyframesTest, APartOfTheStreamTakesTheKeyframesShownWithinIt)
{
    const KeyCase& c = GetParam();
    avitest::Opened keys = avitest::Open(Fixture(c), media::FrameSourceUse::Batches);
    ASSERT_TRUE(keys);
    // From just after the first keyframe to the last but one's frame.
    const uint32_t first = c.expected[0] + 1, last = c.expected[c.expected.size() - 2];
    const Frames expected(c.expected.begin() + 1, c.expected.end() - 1);
    EXPECT_EQ(keys.source->IndexKeyframes(first, last), expected);
    // A run interrupted by another fetch starts again from the keyframe asked for.
    keys.source->ReadKeyframes(first, last);
    ASSERT_NE(keys.source->GetStill(expected[0]), nullptr);
    ASSERT_NE(keys.source->GetStill(expected[0] + 1), nullptr);  // ends the run
    keys.source->ReadKeyframes(expected.back(), last);
    EXPECT_NE(keys.source->GetStill(expected.back()), nullptr) << keys.source->LastError();
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeyframesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '.')
                                     ch = '_';
                             return n;
                         });

// The packets of an MPEG-4 Part 2 AVI without B-VOPs, rewritten with chunk 5 (a P-VOP) flagged
// a keyframe too: the index says keyframe, the decoder says no.
std::string FalseKeyframeAvi()
{
    const std::string source =
        fixtures::Video("keys_mpeg4_plain.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 20 -c:v mpeg4 -bf 0 -g 10");
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, source.c_str(), nullptr, nullptr), 0);
    std::vector<avi_writer::Chunk> chunks;
    AVPacket* packet = av_packet_alloc();
    while (format && av_read_frame(format, packet) >= 0) {
        const size_t n = chunks.size();
        chunks.push_back({std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)),
                          (packet->flags & AV_PKT_FLAG_KEY) != 0 || n == 5});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    avi_writer::VideoStream video;
    video.width = 96;
    video.height = 64;
    video.bitCount = 24;
    video.compression = video.handler = 0x34504D46;  // FMP4
    const std::string path = fixtures::ScratchDir() + "/false_keyframe.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(video, chunks)));
    return path;
}

TEST(Keyframes, AKeyframeTheDecoderDoesNotConfirmIsRefused)
{
    avitest::Opened keys = avitest::Open(FalseKeyframeAvi(), media::FrameSourceUse::Batches);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys.source->IndexKeyframes(0, keys.length - 1), (Frames{0, 5, 10}));
    keys.source->ReadKeyframes(0, keys.length - 1);
    for (const uint32_t frame : {0u, 5u, 10u}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const bool refused = frame == 5;
        EXPECT_EQ(keys.source->GetStill(frame) == nullptr, refused) << keys.source->LastError();
        EXPECT_EQ(keys.source->NotKeyframe(), refused);
    }
}

// The rule itself: a keyframe is a picture the decoder flags so that is intra (or of no type).
TEST(Keyframes, APictureStandsAloneWhenFlaggedAKeyframeAndIntra)
{
    struct Row {
        int key;
        AVPictureType type;
        bool alone;
    };
    const Row rows[] = {
        {1, AV_PICTURE_TYPE_I, true},  {1, AV_PICTURE_TYPE_NONE, true}, {1, AV_PICTURE_TYPE_P, false},
        {0, AV_PICTURE_TYPE_I, false}, {1, AV_PICTURE_TYPE_B, false},
    };
    for (const Row& r : rows) {
        media::FramePtr picture(av_frame_alloc());
        picture->key_frame = r.key;
        picture->pict_type = r.type;
        EXPECT_EQ(media::decode::StandsAlone(*picture), r.alone) << r.key << " " << r.type;
    }
}

}  // namespace
