// Files that are not AVI files, hold no video, or are damaged or cut short: a failed open or
// null frames, never a crash, a hang or a read out of bounds (these also run under ASan).
#include "avi_test_util.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

namespace {

const char* const kMpeg4 = "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 60 -c:v mpeg4 -q:v 5 -bf 2 -g 20";
const char* const kMjpeg = "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 30 -c:v mjpeg";
const char* const kH264 = "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 60 -c:v libx264 -bf 3 -g 20";
const char* const kMsmpeg4 = "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 60 -c:v msmpeg4 -q:v 5 -g 20";

std::string Scratch(const std::string& name, const std::string& bytes)
{
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

uint32_t Get32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void Put32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// What a recorder that stopped before finishing leaves of a complete AVI file: the main and
// stream headers still say 0 frames, and no idx1 follows the movi list.
std::string Unfinished(std::string b)
{
    std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
        while (at + 8 <= end) {
            const std::string id = b.substr(at, 4);
            const size_t size = Get32(b, at + 4);
            if (id == "RIFF" || id == "LIST")
                walk(at + 12, std::min(end, at + 8 + size));
            else if (id == "avih")
                Put32(b, at + 8 + 16, 0);  // dwTotalFrames
            else if (id == "strh" && b.compare(at + 8, 4, "vids") == 0)
                Put32(b, at + 8 + 32, 0);  // dwLength
            else if (id == "idx1") {
                b.resize(at);
                Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
                return;
            }
            at += 8 + size + (size & 1);
        }
    };
    walk(0, b.size());
    return b;
}

TEST(DamagedFiles, WhatIsNoAviVideoDoesNotOpen)
{
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"zero bytes", Scratch("empty.avi", "")},
        {"text", Scratch("text.avi", "This is no video at all, just some text.\n")},
        {"RIFF header only", Scratch("riff.avi", std::string("RIFF\x04\0\0\0AVI ", 12))},
        {"FLV named .avi", fixtures::Video("flv_named.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -c:v flv1 -f flv")},
        {"WAV named .avi", fixtures::Video("wav_named.avi", "-f lavfi -i sine=duration=0.2 -c:a pcm_s16le -f wav")},
        {"audio only", fixtures::Video("audio_only.avi", "-f lavfi -i sine=duration=0.5 -c:a pcm_s16le")},
        {"missing file", fixtures::ScratchDir() + "/does-not-exist.avi"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string error;
        EXPECT_EQ(media::VideoStream::Open(r.path, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(DamagedFiles, AFrameSizeBeyondWhatTheProgramTakesIsRefusedAtOpen)
{
    // A header of a few hundred bytes may claim any size: a picture over 512 MiB is refused
    // before anything is allocated for it; one just under opens.
    struct Row {
        uint32_t width, height;
        bool opens;
    };
    for (const Row r : {Row{13400, 13400, false}, Row{16000, 12000, false}, Row{13376, 13376, true},
                        Row{4096, 2160, true}}) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        avi_writer::VideoStream v;
        v.width = r.width;
        v.height = r.height;
        v.compression = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        const std::string path = Scratch("huge.avi", avi_writer::Make(v, {{std::string(64, '\x5A')}}));
        std::string error;
        const auto stream = media::VideoStream::Open(path, &error);
        EXPECT_EQ(stream != nullptr, r.opens) << error;
        if (!r.opens) {
            EXPECT_EQ(error, "frame size " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                                 " is larger than this program handles");
        }
    }
}

TEST(DamagedFiles, UnknownCompressionOpensTheStreamButNoDecoder)
{
    avi_writer::VideoStream v;
    v.width = 16;
    v.height = 16;
    v.compression = 'X' | 'Y' << 8 | 'Z' << 16 | 'W' << 24;
    const std::string path = Scratch("unknown.avi", avi_writer::Make(v, {{std::string(100, '\x5A')}}));
    auto stream = media::VideoStream::Open(path);
    ASSERT_NE(stream, nullptr);
    std::string error;
    EXPECT_EQ(media::FrameSource::Open(*stream, &error), nullptr);
    EXPECT_NE(error.find("XYZW"), std::string::npos) << error;
}

// Every frame of a file fetched forwards, then some backwards: each either null or a DIB of
// the stream's layout.
void FetchEverything(const std::string& path)
{
    avitest::Opened o = avitest::Open(path);
    if (!o)
        return;  // refusing the file is a right answer too
    const uint32_t n = std::min<uint32_t>(o.length, 500);
    for (uint32_t i = 0; i < n + 2; ++i) {
        const uint8_t* dib = o.source->GetFrame(i);
        if (dib) {
            ASSERT_EQ(avitest::CheckDibLayout(dib, o.width, o.height), "") << "frame " << i;
        }
    }
    for (int64_t i = int64_t{n} - 1; i >= 0; i -= 7) {
        const uint8_t* dib = o.source->GetFrame(static_cast<uint32_t>(i));
        if (dib) {
            ASSERT_EQ(avitest::CheckDibLayout(dib, o.width, o.height), "") << "frame " << i;
        }
    }
}

TEST(DamagedFiles, OverwrittenBytesGiveNullOrWholeFrames)
{
    for (const char* args : {kMpeg4, kMjpeg}) {
        const std::string intact = fixtures::ReadFile(fixtures::Video(args == kMpeg4 ? "damage_mpeg4.avi" : "damage_mjpeg.avi", args));
        ASSERT_FALSE(intact.empty());
        std::mt19937 random(7);
        // Header fields, the stream format, the middle of the data, the index; zeros, 0xFF and noise.
        for (double at : {0.0005, 0.002, 0.01, 0.3, 0.5, 0.75, 0.97, 0.995}) {
            for (int fill : {0x00, 0xFF, -1}) {
                SCOPED_TRACE(std::string(args) + " at " + std::to_string(at) + " fill " + std::to_string(fill));
                std::string bytes = intact;
                const size_t from = static_cast<size_t>(at * static_cast<double>(bytes.size()));
                for (size_t i = from; i < std::min(bytes.size(), from + 600); ++i)
                    bytes[i] = static_cast<char>(fill >= 0 ? fill : static_cast<int>(random() & 0xFF));
                FetchEverything(Scratch("damaged.avi", bytes));
            }
        }
    }
}

// An intact file of the two kinds, and the checksums of its frames read straight through.
struct Intact {
    std::string path;
    uint32_t length = 0;
    std::vector<uint64_t> sums;
};

Intact MakeIntact(const char* args)
{
    Intact intact;
    intact.path = fixtures::Video(args == kMpeg4    ? "cut_mpeg4.avi"
                                  : args == kH264   ? "cut_h264.avi"
                                  : args == kMsmpeg4 ? "cut_msmpeg4.avi"
                                                    : "cut_mjpeg.avi",
                                  args);
    avitest::Opened o = avitest::Open(intact.path);
    if (!o)
        return intact;
    intact.length = o.length;
    intact.sums = avitest::SequentialChecksums(*o.source, o.width, o.height, o.length);
    return intact;
}

TEST(DamagedFiles, CutShortFilesKeepTheFramesTheyHold)
{
    for (const char* args : {kMpeg4, kMjpeg}) {
        SCOPED_TRACE(args);
        const Intact intact = MakeIntact(args);
        ASSERT_FALSE(intact.sums.empty());

        // Cut in the middle of the movi list: no index, and the header counts frames the file
        // no longer holds. The length is what it holds: its whole chunks.
        const std::string bytes = fixtures::ReadFile(intact.path);
        avitest::Opened cut = avitest::Open(Scratch("cut.avi", bytes.substr(0, bytes.size() / 2)));
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut.stream->Facts().framesFrom, media::CountSource::Movi);
        EXPECT_GT(cut.length, intact.length / 4);
        EXPECT_LT(cut.length, intact.length);
        std::vector<uint64_t> got = avitest::SequentialChecksums(*cut.source, cut.width, cut.height, cut.length);
        // The frames it holds are the intact file's, after jumps too. The last frames before
        // the cut may show the damage (B-frames refer to the cut one) or be null.
        constexpr uint32_t kNearCut = 3;
        for (uint32_t i = 0; i + kNearCut < cut.length; ++i)
            EXPECT_EQ(got[i], intact.sums[i]) << "frame " << i;
        for (uint32_t i : {cut.length - 1, 0u, cut.length / 2, 1u, cut.length - kNearCut - 1})
            EXPECT_EQ(avitest::DibChecksum(cut.source->GetFrame(i), cut.width, cut.height),
                      i + kNearCut < cut.length ? intact.sums[i] : got[i])
                << "frame " << i;
        EXPECT_EQ(cut.source->GetFrame(cut.length), nullptr);
    }
}

// A capture whose recorder stopped before it finished the file: the headers say 0 frames and no
// index was written, but every chunk is in the movi list. Each is the frame it is in the
// complete file, in order and after jumps; and a jump starts at a keyframe as in the complete
// file (told from the chunks' first bytes), not at the start of the file.
TEST(DamagedFiles, AnUnfinishedCaptureGivesEveryFrameItHolds)
{
    for (const char* args : {kMpeg4, kH264, kMsmpeg4, kMjpeg}) {
        SCOPED_TRACE(args);
        const Intact intact = MakeIntact(args);
        ASSERT_FALSE(intact.sums.empty());
        const std::string path = Scratch("unfinished.avi", Unfinished(fixtures::ReadFile(intact.path)));
        avitest::Opened straight = avitest::Open(path);
        ASSERT_TRUE(straight);
        EXPECT_EQ(straight.length, intact.length);
        EXPECT_EQ(straight.stream->Facts().framesFrom, media::CountSource::Movi);
        EXPECT_EQ(avitest::SequentialChecksums(*straight.source, straight.width, straight.height, straight.length),
                  intact.sums);
        avitest::Opened jumping = avitest::Open(path);
        ASSERT_TRUE(jumping);
        const uint32_t n = jumping.length;
        for (uint32_t i : {n - 1, 0u, n / 2, n / 2 - 1, 7u, n - 2, 1u, n / 3})
            EXPECT_EQ(avitest::DibChecksum(jumping.source->GetFrame(i), jumping.width, jumping.height), intact.sums[i])
                << "frame " << i;

        // From the last frame back to the fifth last: as many chunks read as in the complete
        // file, fewer than from the start.
        std::vector<uint64_t> read;
        for (const std::string& file : {intact.path, path}) {
            auto engine = avitest::OpenEngine(file);
            ASSERT_TRUE(engine);
            pixels::FrameImage image(pixels::FrameLayout::Dib, jumping.width, jumping.height);
            ASSERT_TRUE(avitest::FetchImage(*engine, n - 1, image));
            const uint64_t before = engine->Stats().packets;
            ASSERT_TRUE(avitest::FetchImage(*engine, n - 5, image));
            read.push_back(engine->Stats().packets - before);
        }
        EXPECT_EQ(read[1], read[0]);
        EXPECT_LT(read[1], n - 4);
    }
}

// Decoding failures go through one place: the chunks whose pictures the decoder patched up
// count once as concealed, those that gave no picture once as lost (also when decoded again
// after a jump), and a frame the decoder cannot give names the codec's own reason.
TEST(DamagedFiles, DecoderDamageIsCountedOnceWithTheCodecsReason)
{
    const std::string intact = fixtures::ReadFile(fixtures::Video(
        "damage_mpeg4.avi", "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 40 -c:v mpeg4 -q:v 5 -bf 0 -g 100"));
    ASSERT_FALSE(intact.empty());
    const struct {
        const char* name;
        std::vector<uint32_t> chunks;
        bool whole;
        uint64_t concealed, lost;
    } cases[] = {
        {"two chunks hit in the middle", {10, 30}, false, 2, 0},
        {"one chunk of garbage", {20}, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        avitest::Opened o = avitest::Open(Scratch("damaged.avi", avi_writer::DamageChunks(intact, c.chunks, c.whole)));
        ASSERT_TRUE(o);
        std::vector<std::string> failures;
        for (int pass = 0; pass < 2; ++pass)  // the second pass decodes it all again
            for (uint32_t i = 0; i < o.length; ++i)
                if (!o.source->GetFrame(i) && pass == 0)
                    failures.push_back(o.source->LastError());
        const media::DecodeDamage damage = o.source->Damage();
        EXPECT_EQ(damage.concealed, c.concealed);
        EXPECT_EQ(damage.lost, c.lost);
        EXPECT_EQ(failures.empty(), c.lost == 0);
        for (const std::string& f : failures) {
            EXPECT_NE(f.find(" could not be decoded: "), std::string::npos) << f;
            EXPECT_FALSE(damage.reason.empty());
            EXPECT_NE(f.find(damage.reason), std::string::npos) << f;
        }
    }
}

TEST(DamagedFiles, CutAnywhereNeverCrashes)
{
    const std::string bytes = fixtures::ReadFile(fixtures::Video("cut_anywhere.avi", kMpeg4));
    ASSERT_FALSE(bytes.empty());
    for (size_t cut : {size_t{0}, size_t{11}, size_t{100}, size_t{300}, size_t{2000}, bytes.size() / 3, bytes.size() - 20}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        FetchEverything(Scratch("cut.avi", bytes.substr(0, cut)));
    }
}

}  // namespace
