// Files that other muxers write, opened with the count, the rate and the pictures of the ffmpeg
// command line's straight decode: lossless codecs in Matroska's VfW mode (decode times only),
// edit lists that end before the media, MP4, Matroska and AVI files cut short inside their
// last sample or chunk, and MPEG-4 Part 2 whose size only its VOL header gives.
#include "avi_test_util.h"
#include "media/avi/riff_header.h"
#include "media/frame_source.h"
#include "media/lavf/lavf_container.h"
#include "support/fixtures.h"
#include "support/other_containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string FetchMd5(media::decode::FrameEngine& engine, uint32_t index)
{
    const AVFrame* picture = nullptr;
    if (!engine.Fetch(index, picture))
        return "failed: " + engine.LastError();
    return avitest::PictureMd5(*picture);
}

// Whether the last picture is made of a sample that the end of the file cuts short: what the
// decoder leaves undecoded of it is whatever its picture buffer held before, in the ffmpeg
// command line too, so that picture is only fetched, not compared.
enum class Last { Whole, Partial };

// `path` opened as the programs open it counts the pictures of a straight decode, and each
// frame is that decode's picture, fetched in order and (the last whole one) alone. Returns the
// count.
uint32_t ExpectStraightDecode(const std::string& path, Last last = Last::Whole)
{
    const std::vector<std::string> expected = avitest::StraightDecodeMd5s(path);
    EXPECT_FALSE(expected.empty());
    std::string error;
    const auto stream = media::VideoStream::Open(path, &error);
    EXPECT_TRUE(stream) << error;
    if (!stream || expected.empty())
        return 0;
    const uint32_t length = stream->Facts().frames;
    EXPECT_EQ(length, expected.size());
    const auto n = static_cast<uint32_t>(std::min<size_t>(length, expected.size()));
    if (n < 2)
        return length;
    const uint32_t whole = last == Last::Whole ? n : n - 1;  // frames compared
    auto inOrder = avitest::OpenEngine(path);
    auto alone = avitest::OpenEngine(path);
    EXPECT_TRUE(inOrder && alone);
    if (!inOrder || !alone)
        return length;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string md5 = FetchMd5(*inOrder, i);
        if (i < whole) {
            EXPECT_EQ(md5, expected[i]) << "frame " << i;
        } else {
            EXPECT_EQ(md5.find("failed"), std::string::npos) << "frame " << i << ": " << md5;
        }
    }
    EXPECT_EQ(FetchMd5(*alone, whole - 1), expected[whole - 1]) << "frame " << whole - 1 << " alone";
    return length;
}

TEST(OpeningFaults, LosslessCodecsInMatroskaOpenAtTheirRate)
{
    // The Matroska muxer stores these in VfW mode: its blocks carry decode times only.
    for (const char* codec : {"ffv1", "huffyuv", "utvideo"}) {
        SCOPED_TRACE(codec);
        const std::string path = fixtures::Video(std::string("vfw_") + codec + ".mkv",
                                                 "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 20 -c:v " +
                                                     std::string(codec));
        std::string error;
        const auto stream = media::VideoStream::Open(path, &error);
        ASSERT_TRUE(stream) << error;
        const media::VideoFacts& info = stream->Facts();
        EXPECT_FALSE(info.variableRate);
        EXPECT_EQ(info.rate, (media::Fraction{25, 1}));
        EXPECT_EQ(ExpectStraightDecode(path), 20u);
    }
}

TEST(OpeningFaults, EditListsThatEndBeforeTheMediaAreFollowed)
{
    // The 90 frames of the H.264 MP4 (B-pyramid, GOPs of 25), trimmed as an editor trims them.
    const struct {
        const char* name;
        int first, frames;
    } cases[] = {
        {"trimmed at its end", 0, 80},
        {"skipped and trimmed", 10, 60},
        {"trimmed within a GOP's B-frames", 3, 49},
        {"skipped only", 10, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtures::H264Mp4Trimmed(c.first, c.frames);
        EXPECT_EQ(ExpectStraightDecode(path), static_cast<uint32_t>(c.frames));
        std::string error;
        const auto container = media::lavf::LavfContainer::Open(path, avitest::FamilyOf(path), error);
        ASSERT_TRUE(container) << error;
        EXPECT_EQ(container->Table().LeadingHidden(), c.first);
        EXPECT_TRUE(container->Timing().constant);
    }
}

TEST(OpeningFaults, AFileCutShortCountsThePicturesOfAStraightDecode)
{
    const std::string h264 = fixtures::H264Mp4();
    const std::string moovFirst = fixtures::Video("cut_moov_first.mp4", "-i '" + h264 + "' -c copy -movflags +faststart");
    const std::string fragmented =
        fixtures::Video("cut_fragmented.mp4", "-i '" + h264 + "' -c copy -movflags frag_keyframe+empty_moov");
    const std::string matroska = fixtures::Video("cut.mkv", "-i '" + h264 + "' -c copy");
    // A decoder that makes a picture of a sample's first part: the sample cut counts.
    const std::string mjpeg = fixtures::Video("cut_mjpeg.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 "
                                                               "-frames:v 40 -c:v mjpeg -movflags +faststart");
    const struct {
        const char* name;
        std::string path;
        Last last;
    } cases[] = {
        // The H.264 decoder makes no picture of a sample cut short.
        {"moov-first mp4", moovFirst, Last::Whole},
        {"fragmented mp4", fragmented, Last::Whole},
        // The Matroska demuxer hands over no block cut short.
        {"mkv", matroska, Last::Whole},
        {"mjpeg mp4", mjpeg, Last::Partial},
    };
    for (const auto& c : cases) {
        const size_t size = fixtures::ReadFile(c.path).size();
        for (const int percent : {25, 50, 75, 95}) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(percent) + "%");
            const std::string cut = fixtures::CutShort(c.path, size * static_cast<size_t>(percent) / 100,
                                                       "cut" + c.path.substr(c.path.rfind('.')));
            ExpectStraightDecode(cut, c.last);
        }
    }
}

// An AVI cut inside chunk `chunk` (counted from 0), halfway into its data.
std::string CutInsideChunk(const std::string& avi, uint32_t chunk)
{
    const auto header = media::avi::ReadRiffHeader(avi);
    EXPECT_TRUE(header);
    if (!header)
        return avi;
    const std::vector<media::avi::MoviChunk> chunks = media::avi::StreamChunks(avi, *header, 0);
    EXPECT_LT(chunk, chunks.size());
    const media::avi::MoviChunk& c = chunks.at(chunk);
    return fixtures::CutShort(avi, c.position + 8 + c.size / 2, "cut.avi");
}

TEST(OpeningFaults, AnAviCutInsideItsLastChunkCountsItWhenTheDecoderMakesAPicture)
{
    const std::string mjpeg =
        fixtures::Video("cut_chunk_mjpeg.avi", "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 90 -c:v mjpeg");
    const std::string raw = fixtures::Video("cut_chunk_raw.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 "
                                                                 "-frames:v 30 -c:v rawvideo -pix_fmt bgr24");
    const struct {
        const char* name;
        std::string path;
        uint32_t cutChunk;
        uint32_t frames;  // what the straight decode presents
        Last last;
    } cases[] = {
        // MJPEG makes a picture of the first half of a chunk.
        {"mjpeg, chunk 21", mjpeg, 21, 22, Last::Partial},
        {"mjpeg, chunk 46", mjpeg, 46, 47, Last::Partial},
        {"mjpeg, chunk 85", mjpeg, 85, 86, Last::Partial},
        // Uncompressed video needs the whole chunk.
        {"uncompressed, chunk 14", raw, 14, 14, Last::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = CutInsideChunk(c.path, c.cutChunk);
        EXPECT_EQ(ExpectStraightDecode(cut, c.last), c.frames);
        const auto stream = media::VideoStream::Open(cut);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Facts().framesFrom, media::CountSource::Movi);
    }
}

// The first `count` bytes of `bytes` from where `tag` is found, zeroed.
std::string ZeroAfter(std::string bytes, const std::string& tag, size_t offset, size_t count)
{
    const size_t at = bytes.find(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    if (at != std::string::npos)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + offset), count, '\0');
    return bytes;
}

TEST(OpeningFaults, MpegFourPartTwoTakesItsSizeFromItsHeadersInEveryKindOfFile)
{
    const std::string source = "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 20 -c:v mpeg4 -bf 2";
    const std::string avi = fixtures::Video("size_mpeg4.avi", source);
    // An AVI whose stream format and frame rectangle state no size (BITMAPINFOHEADER's width
    // and height, strh's rcFrame).
    const std::string unsized = fixtures::ScratchDir() + "/unsized.avi";
    ASSERT_TRUE(fixtures::WriteFile(
        unsized, ZeroAfter(ZeroAfter(fixtures::ReadFile(avi), "strf", 12, 8), "strh", 8 + 48, 8)));
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"mp4", fixtures::Video("size_mpeg4.mp4", source)},
        {"mov", fixtures::Video("size_mpeg4.mov", source)},
        {"moov-first mp4", fixtures::Video("size_mpeg4_faststart.mp4", source + " -movflags +faststart")},
        {"mkv", fixtures::Video("size_mpeg4.mkv", source)},
        {"avi", avi},
        {"avi stating no size", unsized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto stream = media::VideoStream::Open(c.path, &error);
        ASSERT_TRUE(stream) << error;
        EXPECT_EQ(stream->Facts().storedWidth, 160u);
        EXPECT_EQ(stream->Facts().storedHeight, 120u);
        EXPECT_EQ(ExpectStraightDecode(c.path), 20u);
    }
}

}  // namespace
