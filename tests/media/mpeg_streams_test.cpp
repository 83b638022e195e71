// MPEG transport and program streams through the frame engine: the pictures found by our own
// pass over the file, read back by the same walk. Frame i is the i-th picture the ffmpeg command line's
// straight decode presents, whether fetched in order, after jumps back, or alone with a fresh
// engine; the count and rate come from the pass.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "media/file_kinds.h"
#include "media/video_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using avitest::StraightDecodeMd5s;

constexpr const char* kPattern = "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 90 ";

struct Fixture {
    const char* name;
    std::string path;
    const char* kind = "MPEG-TS";
    media::Fraction rate = {25, 1};
    // Garbled data: the decoder conceals what it can, and how a GOP with holes comes out
    // depends on where each picture's bytes are cut and on the decoder's threads; the frames are
    // then checked against our own straight decode, their count against ffmpeg's.
    bool garbled = false;
};

std::string Ps(const std::string& name, const std::string& encoding, const std::string& muxing = "-f mpeg")
{
    return fixtures::Video(name, std::string(kPattern) + encoding + " " + muxing);
}

std::string Ts(const std::string& name, const std::string& encoding, const std::string& muxing = "-f mpegts")
{
    return fixtures::Video(name, std::string(kPattern) + encoding + " " + muxing);
}

// Two recordings joined as a camcorder's segments or `cat` join them: the second's clock starts
// again from where the first's started.
std::string Joined()
{
    const std::string part = Ts("ts_h264_part.ts", "-c:v libx264 -bf 2 -g 25");
    const std::string path = fixtures::ScratchDir() + "/joined.ts";
    const std::string bytes = fixtures::ReadFile(part);
    EXPECT_TRUE(fixtures::WriteFile(path, bytes + bytes));
    return path;
}

// The tail of a recording from a packet in the middle of a GOP, as a capture that starts late.
std::string StartingInsideAGop()
{
    const std::string whole = fixtures::ReadFile(Ts("ts_h264_whole.ts", "-c:v libx264 -bf 2 -g 30"));
    const size_t packets = whole.size() / 188;
    const std::string path = fixtures::ScratchDir() + "/late_start.ts";
    // The tables first (the muxer repeats them only now and then), then from 40% on.
    EXPECT_TRUE(fixtures::WriteFile(path, whole.substr(0, 2 * 188) + whole.substr(packets * 2 / 5 * 188)));
    return path;
}

// A copy of `source` cut at `size` bytes, or with bytes from `from` to `to` overwritten by noise
// (a capture's lost and garbled packets).
std::string Damaged(const std::string& name, const std::string& source, size_t size, size_t from = 0, size_t to = 0)
{
    std::string bytes = fixtures::ReadFile(source).substr(0, size);
    uint32_t noise = 12345;
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(noise >> 24);
    }
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

// Film coded for 29.97 frames a second the way DVDs carry it: 24000/1001 pictures, each
// flagged to repeat a field or not in turn (3:2 pulldown). The flags make no frames of their
// own: a decoded picture is a frame. mpeg2enc codes it, mplex gives it the time stamps the
// flags imply; the transport stream is that program stream's video, copied.
std::string Pulldown(const char* name, const char* muxing)
{
    return fixtures::Made(name, std::string("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=352x480:rate=24000/1001 "
                                            "-frames:v 48 -pix_fmt yuv420p -f yuv4mpegpipe - | "
                                            "mpeg2enc -v 0 -f 8 -F 4 -p -g 6 -G 12 -o film.m2v; "
                                            "mplex -v 0 -f 3 -o film.mpg film.m2v; ") +
                                    muxing);
}

// The same pictures as ffmpeg codes them, put in packets by GStreamer's muxers, which cut PES
// packets and place time stamps and clock references their own way.
std::string GstMuxed(const char* name, const char* encoding, const char* pipeline)
{
    return fixtures::Made(name, std::string("ffmpeg -nostdin -v error ") + kPattern + encoding + " video.es; " +
                                    "gst-launch-1.0 -q filesrc location=video.es ! " + pipeline +
                                    " ! filesink location=\"$OUT\"");
}

std::vector<Fixture> Fixtures()
{
    const std::string h264 = Ts("ts_h264.ts", "-c:v libx264 -bf 3 -g 30");
    const std::string mpeg2 = Ps("ps_mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12");
    return {
        {"mpeg2, open GOPs with B-pictures", Ts("ts_mpeg2.ts", "-c:v mpeg2video -bf 2 -g 12")},
        {"mpeg1", Ts("ts_mpeg1.ts", "-c:v mpeg1video -bf 1 -g 15")},
        {"h264 b-pyramid", Ts("ts_h264.ts", "-c:v libx264 -bf 3 -g 30")},
        {"h264 in 192-byte packets", Ts("ts_h264.m2ts", "-c:v libx264 -bf 3 -g 30", "-f mpegts -mpegts_m2ts_mode 1")},
        {"h264 interlaced (MBAFF)", Ts("ts_h264_mbaff.ts", "-c:v libx264 -flags +ildct+ilme -x264-params tff=1 -g 20")},
        {"hevc", Ts("ts_hevc.ts", "-c:v libx265 -x265-params keyint=20:bframes=3:log-level=error")},
        {"mpeg4 part 2", Ts("ts_mpeg4.ts", "-c:v mpeg4 -bf 1 -g 15")},
        {"h264 clock wrapping at 2^33", Ts("ts_h264_wrap.ts", "-c:v libx264 -bf 2 -g 25", "-output_ts_offset 95442.5 -f mpegts")},
        {"h264 joined", Joined()},
        {"h264 starting inside a GOP", StartingInsideAGop()},
        {"mpeg2 program stream", Ps("ps_mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12"), "MPEG-PS"},
        {"mpeg1 system stream", Ps("ps_mpeg1.mpg", "-c:v mpeg1video -bf 2 -g 12"), "MPEG-PS"},
        {"mpeg2 with 3:2 pulldown flags, program stream", Pulldown("ps_pulldown.mpg", "cp film.mpg \"$OUT\""),
         "MPEG-PS", {24000, 1001}},
        {"mpeg2 with 3:2 pulldown flags, transport stream",
         Pulldown("ts_pulldown.ts", "ffmpeg -nostdin -v error -i film.mpg -c copy -f mpegts \"$OUT\""), "MPEG-TS",
         {24000, 1001}},
        {"h264 by GStreamer's mpegtsmux", GstMuxed("gst_h264.ts", "-c:v libx264 -bf 3 -g 30 -f h264", "h264parse ! mpegtsmux")},
        {"mpeg2 by GStreamer's mpegpsmux",
         GstMuxed("gst_mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12 -f mpeg2video", "mpegvideoparse ! mpegpsmux"), "MPEG-PS"},
        // A DVD's packs of 2048 bytes, audio and navigation packs between the video's.
        {"ts cut inside a packet", Damaged("cut.ts", h264, fixtures::ReadFile(h264).size() * 4 / 5 + 77)},
        {"ts with garbled packets", Damaged("garbled.ts", h264, std::string::npos, 188 * 300, 188 * 340), "MPEG-TS",
         {25, 1}, true},
        {"ps cut inside a PES packet", Damaged("cut.mpg", mpeg2, fixtures::ReadFile(mpeg2).size() * 3 / 5 + 1), "MPEG-PS"},
        {"ps with garbled packs", Damaged("garbled.mpg", mpeg2, std::string::npos, 40000, 47000), "MPEG-PS", {25, 1},
         true},
        {"dvd vob", fixtures::Video("ps_dvd.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
                                                  "-i sine=duration=4 -frames:v 90 -target pal-dvd -f vob"),
         "MPEG-PS"},
    };
}

TEST(MpegStreams, EveryFrameIsTheStraightDecodesPictureHoweverItIsReached)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.path.empty());
        std::vector<std::string> expected = StraightDecodeMd5s(f.path);
        ASSERT_GT(expected.size(), 10u);

        std::string error;
        auto stream = media::VideoStream::Open(f.path, &error);
        ASSERT_TRUE(stream) << error;
        if (f.garbled) {
            ASSERT_EQ(stream->Facts().frames, expected.size());
            auto straight = avitest::OpenStreamEngine(*stream);
            ASSERT_TRUE(straight);
            for (uint32_t i = 0; i < stream->Facts().frames; ++i)
                expected[i] = avitest::FetchMd5(*straight, i);
        }
        EXPECT_EQ(stream->Facts().kind, f.kind);
        EXPECT_EQ(stream->Facts().frames, expected.size());
        EXPECT_EQ(stream->Facts().rate, f.rate);
        const uint32_t n = std::min<uint32_t>(stream->Facts().frames, static_cast<uint32_t>(expected.size()));

        avitest::ExpectFramesHoweverReached(*stream, expected, {0u, 1u, n / 3, n / 2 + 1, n - 2, n - 1});
        // A concealed picture depends on the decoder's threads (a batch's decoder has fewer than
        // a window's): the batch is compared on clean streams.
        if (!f.garbled)
            avitest::ExpectBatchLikeFetches(*stream);
    }
}

TEST(MpegStreams, TransportStreamsAreRecognisedByContentInEveryPacketSize)
{
    for (const char* ext : {"ts", "mts", "m2ts"})
        EXPECT_STREQ(media::KindOfExtension(ext) ? std::string(media::KindOfExtension(ext)->name).c_str() : "",
                     "MPEG-TS");
    const std::string plain = fixtures::ReadFile(Ts("ts_h264.ts", "-c:v libx264 -bf 3 -g 30"));
    const std::string m2ts = fixtures::ReadFile(Ts("ts_h264.m2ts", "-c:v libx264 -bf 3 -g 30",
                                                   "-f mpegts -mpegts_m2ts_mode 1"));
    for (const std::string* bytes : {&plain, &m2ts}) {
        const auto* head = reinterpret_cast<const uint8_t*>(bytes->data());
        const media::FileKind* kind = media::KindOfContent({head, std::min(bytes->size(), media::kSniffBytes)});
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->name, "MPEG-TS");
    }
    // One sync byte at the start is not enough.
    std::string lone(1024, '\0');
    lone[0] = 0x47;
    const auto* head = reinterpret_cast<const uint8_t*>(lone.data());
    const media::FileKind* kind = media::KindOfContent({head, lone.size()});
    EXPECT_TRUE(!kind || kind->name != "MPEG-TS");
}

}  // namespace

namespace {

// What cannot be read says why, and nothing opens with a picture under a wrong name.
TEST(MpegStreams, FilesWithoutPicturesToShowSayWhy)
{
    const std::string h264 = Ts("ts_h264.ts", "-c:v libx264 -bf 3 -g 30");
    const std::string whole = fixtures::ReadFile(h264);
    // The tables, then only noise where the video was.
    std::string noise = whole.substr(0, 188 * 4);
    uint32_t x = 99;
    while (noise.size() < 188 * 400) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    const std::string noisePath = fixtures::ScratchDir() + "/noise.ts";
    ASSERT_TRUE(fixtures::WriteFile(noisePath, noise));
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"ts without video", fixtures::Video("ts_audio.ts", "-f lavfi -i sine=duration=1 -c:a mp2 -f mpegts"),
         "no program of the transport stream has a video stream"},
        {"ps without video", fixtures::Video("ps_audio.mpg", "-f lavfi -i sine=duration=1 -c:a mp2 -f mpeg"),
         "the program stream holds no video stream"},
        // What noise holds of the video's packets has no picture to start at, or none at all.
        {"ts whose video is noise", noisePath, "picture"},
        {"ts cut before its first picture", Damaged("early_cut.ts", h264, 188 * 6), "no picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(media::VideoStream::Open(c.path, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace

namespace {

// A DVD title set: any part whose siblings sit beside it opens the whole title, its parts in
// order; the frames are the straight decode's of the parts joined.
TEST(MpegStreams, APartOfADvdTitleOpensTheWholeTitle)
{
    const std::string vob = fixtures::ReadFile(fixtures::Video(
        "ps_title.vob", "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=duration=4 -frames:v 90 "
                        "-target pal-dvd -s 352x288 -f vob"));
    ASSERT_GT(vob.size(), 3u * 2048);
    const size_t packs = vob.size() / 2048;
    const size_t cut1 = packs / 3 * 2048, cut2 = packs * 2 / 3 * 2048;
    const std::string dir = fixtures::ScratchDir();
    ASSERT_TRUE(fixtures::WriteFile(dir + "/VTS_01_1.VOB", vob.substr(0, cut1)));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/VTS_01_2.VOB", vob.substr(cut1, cut2 - cut1)));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/VTS_01_3.VOB", vob.substr(cut2)));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/whole.vob", vob));
    // A part alone: no part 1 beside it.
    const std::string lone = fixtures::ScratchDir() + "/VTS_02_2.VOB";
    ASSERT_TRUE(fixtures::WriteFile(lone, vob.substr(cut1)));

    const std::vector<std::string> whole = StraightDecodeMd5s(dir + "/whole.vob");
    ASSERT_EQ(whole.size(), 90u);
    for (const char* part : {"VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_3.VOB"}) {
        SCOPED_TRACE(part);
        std::string error;
        auto stream = media::VideoStream::Open(dir + "/" + part, &error);
        ASSERT_TRUE(stream) << error;
        ASSERT_EQ(stream->Facts().frames, whole.size());
        EXPECT_NE(stream->Facts().stream.find("3 parts from VTS_01_1.VOB"), std::string::npos) << stream->Facts().stream;
        auto engine = avitest::OpenStreamEngine(*stream);
        ASSERT_TRUE(engine);
        for (const uint32_t i : {89u, 0u, 30u, 31u, 60u, 61u, 45u})
            EXPECT_EQ(avitest::FetchMd5(*engine, i), whole[i]) << "frame " << i;
    }
    std::string error;
    auto alone = media::VideoStream::Open(lone, &error);
    ASSERT_TRUE(alone) << error;
    EXPECT_LT(alone->Facts().frames, whole.size());
    EXPECT_EQ(alone->Facts().stream, "stream 0xE0");
}

}  // namespace
