// Raw DV files (.dv, .dif) opened through the registry of kinds: the count from the file's size,
// frame i the i-th picture of the ffmpeg command line's straight decode however it is reached,
// the first frame's facts, each frame's own timecode from its subcode, and what is no DV file.
#include "avi_test_util.h"
#include "media/decode/frame_engine.h"
#include "media/file_kinds.h"
#include "media/video_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/dv_files.h"
#include "support/fixtures.h"
#include "support/other_containers.h"
#include "support/timecode_print.h"

namespace {

using media::SourceTimecode;
using media::VideoStream;
using media::decode::EngineSetup;
using media::decode::FrameEngine;

constexpr size_t kPalFrameBytes = 144000;

std::unique_ptr<VideoStream> OpenStream(const std::string& path)
{
    std::string error;
    auto stream = VideoStream::Open(path, &error);
    EXPECT_TRUE(stream) << error;
    return stream;
}

// A copy of `path` under another name (a .dif name, say).
std::string CopyAs(const std::string& path, const std::string& name)
{
    const std::string copy = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(copy, fixtures::ReadFile(path)));
    return copy;
}

std::string Scratch(const std::string& name, const std::string& bytes)
{
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

TEST(DvFiles, EveryFrameIsTheStraightDecodesPictureHoweverItIsReached)
{
    const struct {
        const char* name;
        std::string path;
        uint32_t width, height;
        media::Fraction rate, sampleAspect;
    } cases[] = {
        {"PAL", fixtures::PalDv(), 720, 576, {25, 1}, {16, 15}},
        {"NTSC", fixtures::NtscDv(), 720, 480, {30000, 1001}, {8, 9}},
        {"PAL named .dif", CopyAs(fixtures::PalDv(), "tape.dif"), 720, 576, {25, 1}, {16, 15}},
        {"PAL 16:9", fixtures::WidePalDv(), 720, 576, {25, 1}, {64, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        const std::vector<std::string> expected = avitest::StraightDecodeMd5s(c.path);
        ASSERT_GE(expected.size(), 25u);
        const auto n = static_cast<uint32_t>(expected.size());

        auto stream = OpenStream(c.path);
        ASSERT_TRUE(stream);
        const media::VideoFacts& f = stream->Facts();
        EXPECT_EQ(f.kind, "DV");
        EXPECT_EQ(f.frames, n);
        EXPECT_EQ(f.framesFrom, media::CountSource::FrameSize);
        EXPECT_EQ(f.storedWidth, c.width);
        EXPECT_EQ(f.storedHeight, c.height);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_FALSE(f.variableRate);
        EXPECT_EQ(f.sampleAspect, c.sampleAspect);
        EXPECT_EQ(f.codecName, "dvvideo");

        avitest::ExpectFramesHoweverReached(*stream, expected, {0u, 1u, n / 2, n - 1});
        // The decoder states the ratio the facts do.
        auto run = avitest::OpenStreamEngine(*stream);
        ASSERT_TRUE(run);
        const AVFrame* first = nullptr;
        ASSERT_TRUE(run->Fetch(0, first));
        EXPECT_EQ((media::Fraction{first->sample_aspect_ratio.num, first->sample_aspect_ratio.den}), c.sampleAspect);

        // A batch (the read-ahead, two decoders where the machine has the cores) gives the stills
        // that fetches going backwards give, with nothing concealed.
        avitest::ExpectBatchLikeFetches(*stream);
        auto batch = media::FrameSource::Open(*stream, nullptr, media::FrameSourceUse::Batches);
        ASSERT_TRUE(batch);
        batch->ReadAhead(0, n - 1);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(batch->GetFrame(i));
        EXPECT_EQ(batch->Damage().concealed + batch->Damage().lost, 0u);
    }
}

TEST(DvFiles, TheFirstFramesTimecodeAndRecordingDateAreTheStreamsFacts)
{
    const struct {
        const char* name;
        std::string path;
        SourceTimecode start;
        uint32_t fps;
        const char* recordedAt;
    } cases[] = {
        {"PAL", fixtures::PalDv(), {10, 0, 0, 0, false}, 25, "2021-06-15 13:45:30"},
        {"NTSC, drop-frame", fixtures::NtscDv(), {0, 59, 59, 28, true}, 30, "1999-12-31 23:59:58"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = OpenStream(c.path);
        ASSERT_TRUE(stream);
        const media::VideoFacts& f = stream->Facts();
        EXPECT_EQ(f.startTimecode, c.start);
        EXPECT_EQ(f.timecodeFps, c.fps);
        EXPECT_EQ(f.recordedAt, c.recordedAt);
        EXPECT_TRUE(stream->TimecodePerFrame());
        EXPECT_EQ(stream->FrameTimecode(0), c.start);
    }
}

// Each frame's timecode is its own: two recordings joined by `cat` break from one to the other,
// and a drop-frame count skips frames 0 and 1 of a minute but every tenth.
TEST(DvFiles, EachFrameReadsItsOwnTimecode)
{
    const std::string joined = Scratch("joined.dv", fixtures::ReadFile(fixtures::PalDv("10:00:00:00", 1)) +
                                                        fixtures::ReadFile(fixtures::PalDv("01:02:03:04", 1)));
    auto stream = OpenStream(joined);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Length(), 50u);
    // 10:00:00:00 on for 25 frames, then 01:02:03:04 on.
    for (uint32_t i = 0; i < 50; ++i) {
        const SourceTimecode want = i < 25 ? SourceTimecode{10, 0, 0, i, false}
                                           : SourceTimecode{1, 2, 3 + (i - 21) / 25, (i - 21) % 25, false};
        EXPECT_EQ(stream->FrameTimecode(i), want) << "frame " << i;
    }
    EXPECT_EQ(stream->FrameTimecode(50), std::nullopt);

    auto ntsc = OpenStream(fixtures::NtscDv());
    ASSERT_TRUE(ntsc);
    const struct {
        uint32_t frame;
        SourceTimecode timecode;
    } drops[] = {
        {0, {0, 59, 59, 28, true}},
        {1, {0, 59, 59, 29, true}},
        {2, {1, 0, 0, 0, true}},  // minute 0 is a tenth: nothing skipped
        {3, {1, 0, 0, 1, true}},
        {59, {1, 0, 1, 27, true}},
    };
    for (const auto& d : drops)
        EXPECT_EQ(ntsc->FrameTimecode(d.frame), d.timecode) << "frame " << d.frame;
}

// A recording that stopped inside a frame: the part of it is no frame.
TEST(DvFiles, AFileCutInsideItsLastFrameCountsWholeFramesOnly)
{
    const std::string whole = fixtures::ReadFile(fixtures::PalDv());
    const std::vector<std::string> expected = avitest::StraightDecodeMd5s(fixtures::PalDv());
    ASSERT_EQ(expected.size(), 50u);
    for (const size_t cut : {10 * kPalFrameBytes, 10 * kPalFrameBytes + 1, 11 * kPalFrameBytes - 1}) {
        SCOPED_TRACE(cut);
        auto stream = OpenStream(Scratch("cut.dv", whole.substr(0, cut)));
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->Length(), 10u);
        auto engine = avitest::OpenStreamEngine(*stream);
        ASSERT_TRUE(engine);
        EXPECT_EQ(avitest::FetchMd5(*engine, 9), expected[9]);
        EXPECT_EQ(avitest::FetchMd5(*engine, 0), expected[0]);
        const AVFrame* none = nullptr;
        EXPECT_FALSE(engine->Fetch(10, none));
    }
}

// A frame whose header names another DV format (a dropout, a block of something else) is
// decoded at the stream's size all the same and counts as damaged: never a picture of another
// size under its name.
TEST(DvFiles, AFrameNamingAnotherFormatDecodesAtTheStreamsSizeAndCountsAsConcealed)
{
    std::string bytes = fixtures::ReadFile(fixtures::PalDv());
    const std::vector<std::string> expected = avitest::StraightDecodeMd5s(fixtures::PalDv());
    ASSERT_EQ(expected.size(), 50u);
    // Frame 7's VAUX names 50 Mbit/s (its blocks are whole); frame 12 is zeros, which name 525/60.
    bytes[7 * kPalFrameBytes + 5 * 80 + 48 + 3] = '\xE4';
    std::fill_n(bytes.begin() + 12 * kPalFrameBytes, kPalFrameBytes, '\0');
    auto stream = OpenStream(Scratch("foreign.dv", bytes));
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Length(), 50u);
    auto source = media::FrameSource::Open(*stream);
    ASSERT_TRUE(source);
    for (const uint32_t i : {6u, 7u, 8u, 12u, 13u}) {
        SCOPED_TRACE(i);
        ASSERT_NE(source->GetFrame(i), nullptr) << source->LastError();
        const bool damaged = i == 7 || i == 12;
        EXPECT_EQ(source->Marks().damage == pixels::PictureDamage::Concealed, damaged);
    }
    EXPECT_EQ(source->Damage().concealed, 2u);
    EXPECT_EQ(source->Damage().lost, 0u);
    // The frame whose header alone was hit comes out whole; the zeros at the stream's size.
    auto engine = avitest::OpenStreamEngine(*stream);
    ASSERT_TRUE(engine);
    EXPECT_EQ(avitest::FetchMd5(*engine, 7), expected[7]);
    const AVFrame* zeros = nullptr;
    ASSERT_TRUE(engine->Fetch(12, zeros)) << engine->LastError();
    EXPECT_EQ(zeros->width, 720);
    EXPECT_EQ(zeros->height, 576);
}

// Frames past 4 GB are read where they lie, and opening reads none of the frames between: a
// sparse file of 5 GB, a recorded frame first and last.
TEST(DvFiles, FramesPastFourGigabytesAreReadWhereTheyLie)
{
    const std::string source = fixtures::ReadFile(fixtures::PalDv());
    const std::vector<std::string> expected = avitest::StraightDecodeMd5s(fixtures::PalDv());
    ASSERT_GE(expected.size(), 2u);
    const int64_t frames = (int64_t{5} << 30) / kPalFrameBytes;
    const std::string path = fixtures::ScratchDir() + "/long.dv";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(source.data(), kPalFrameBytes);
        out.seekp((frames - 1) * kPalFrameBytes);
        out.write(source.data() + kPalFrameBytes, kPalFrameBytes);  // frame 1 of the recording
        ASSERT_TRUE(out);
    }
    auto stream = OpenStream(path);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Length(), frames);
    const auto last = static_cast<uint32_t>(frames - 1);
    EXPECT_EQ(stream->FrameTimecode(last), (SourceTimecode{10, 0, 0, 1, false}));
    EXPECT_EQ(stream->FrameTimecode(last - 1), std::nullopt);  // a hole: zeros state nothing
    auto engine = avitest::OpenStreamEngine(*stream);
    ASSERT_TRUE(engine);
    EXPECT_EQ(avitest::FetchMd5(*engine, last), expected[1]);
    EXPECT_EQ(avitest::FetchMd5(*engine, 0), expected[0]);
    std::remove(path.c_str());
}

// Only DV is taken for DV: its check is of a frame's first bytes, tried after the kinds with a
// magic number, and strict enough that none of theirs and nothing close passes.
TEST(DvFiles, OnlyDvIsTakenForDv)
{
    const std::string dv = fixtures::ReadFile(fixtures::PalDv());
    const auto with = [&](size_t at, char byte) {
        std::string head = dv.substr(0, 4096);
        head[at] = byte;
        return head;
    };
    const std::string tiny = "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 ";
    const struct {
        const char* name;
        std::string bytes;
        bool dv;
    } cases[] = {
        {"DV", dv.substr(0, 4096), true},
        {"another arbitrary nibble in the ID", with(0, '\x1A'), true},
        {"NTSC DV", fixtures::ReadFile(fixtures::NtscDv()).substr(0, 4096), true},
        {"a second sequence's header", with(1, '\x17'), false},
        {"a subcode block first", with(0, '\x3F'), false},
        {"a block number", with(2, '\x01'), false},
        {"DSF's neighbour set", with(3, '\xFF'), false},
        {"the APT's reserved bits clear", with(4, '\x00'), false},
        {"a text after a header's ID", std::string("\x1F\x07\x00\x3F", 4) + "these are not the frames", false},
        {"DV in AVI",
         fixtures::ReadFile(fixtures::Video("kinds_dv.avi", tiny + "-c:v dvvideo -s 720x576 -pix_fmt yuv420p")), false},
        {"MP4", fixtures::ReadFile(fixtures::H264Mp4()), false},
        {"DV in Matroska",
         fixtures::ReadFile(fixtures::Video("kinds_dv.mkv", tiny + "-c:v dvvideo -s 720x576 -pix_fmt yuv420p")), false},
        {"MPEG-TS", fixtures::ReadFile(fixtures::Video("kinds_h264.mts", tiny + "-c:v libx264 -f mpegts")), false},
        {"MPEG-PS", fixtures::ReadFile(fixtures::Video("kinds_mpeg2.mpg", tiny + "-c:v mpeg2video -f mpeg")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::span<const uint8_t> head(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                            std::min(c.bytes.size(), media::kSniffBytes));
        const media::FileKind* kind = media::KindOfContent(head);
        EXPECT_EQ(kind && kind->name == "DV", c.dv) << (kind ? kind->name : "no kind");
    }
    // Refused as no video file of a kind read, whatever its name says.
    media::OpenFailure failure;
    const std::string close = Scratch("close.dv", with(3, '\xFF'));
    EXPECT_FALSE(VideoStream::Open(close, failure));
    EXPECT_TRUE(failure.notVideo);
    EXPECT_NE(failure.detail.find("is not a kind of video file this program reads"), std::string::npos)
        << failure.detail;
    // Named by extension, either name.
    for (const char* ext : {"dv", "DIF"}) {
        const media::FileKind* kind = media::KindOfExtension(ext);
        ASSERT_NE(kind, nullptr) << ext;
        EXPECT_EQ(std::string(kind->name), "DV");
    }
}

}  // namespace
