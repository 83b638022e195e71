// Deinterlaced stills through the frame source, on interlaced clips woven from moving 50p and
// 60000/1001p sources: every frame's still is the same bytes however it is fetched (alone, after
// jumps back, in a run split between decoders, every third frame, as the window's DIB), also
// with square pixels and 16 bits; it is as close to the original frame of its instant as the
// ffmpeg command line's bwdif makes it; the combing goes; and pictures the codec flags
// progressive pass untouched unless every frame is asked for. A run read ahead by two decoders
// decodes each frame about once.
#include "avi_test_util.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include "media/colour/frame_converter.h"
#include "media/decode/read_ahead.h"
#include "media/decode/engine_fetch.h"
#include "media/deinterlaced_fetch.h"
#include "media/picture_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::Deinterlace;
using media::FieldOrder;
using media::FrameSourceUse;
using media::PictureOptions;
using pixels::FrameLayout;

// ---------------------------------------------------------------------------------------------
// Clips. The moving source: testsrc2 scrolling sideways, made in the clip's pixel format before
// anything else, so that the original frames and the woven ones hold the same samples. Output
// frame k of tinterlace's interleave_top takes its top field from source frame 2k and its
// bottom field from 2k + 1 (interleave_bottom: the bottom field from 2k): either way its first
// field, the instant bwdif's send_frame puts out, is source frame 2k.

struct ClipSpec {
    const char* name;
    const char* size;
    const char* rate;    // of the progressive source
    const char* format;  // pixel format of every file made from it
    bool topFirst;       // woven top field first (interleave_top) or bottom first
    bool dv;             // DV (fields flagged in the woven order), else HuffYUV (never flagged)
    int frames;          // woven frames
};

// HuffYUV: 18 frames, so that a run is split between two decoders (into blocks of 8 frames at
// least, as each frame is made from its neighbours too). DV: PAL 4:2:0 both ways and NTSC 4:1:1
// bottom first, as DV cameras record it.
const ClipSpec kHuffyuvTff{"huffyuv_tff", "360x288", "50", "yuv422p", true, false, 18};
const ClipSpec kHuffyuvBff{"huffyuv_bff", "360x288", "50", "yuv422p", false, false, 18};
const ClipSpec kDvTff{"dv_tff", "720x576", "50", "yuv420p", true, true, 8};
const ClipSpec kDvBff{"dv_bff", "720x576", "50", "yuv420p", false, true, 8};
const ClipSpec kDvNtsc{"dv_ntsc_bff", "720x480", "60000/1001", "yuv411p", false, true, 8};

std::string MovingSource(const ClipSpec& c)
{
    return std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=" + c.rate + ",format=" + c.format +
           ",scroll=horizontal=0.01";
}

std::string WovenArgs(const ClipSpec& c)
{
    std::string args =
        MovingSource(c) + " -vf " + (c.topFirst ? "tinterlace=interleave_top" : "tinterlace=interleave_bottom");
    if (c.dv)
        args += c.topFirst ? ",setfield=tff" : ",setfield=bff";
    args += " -frames:v " + std::to_string(c.frames);
    return args + (c.dv ? " -c:v dvvideo -flags +ilme+ildct" : " -c:v huffyuv");
}

// The interlaced clip.
std::string Woven(const ClipSpec& c)
{
    return fixtures::Video(std::string("deint_stills_") + c.name + ".avi", WovenArgs(c));
}

// The progressive source, losslessly: frame 2k is the instant of woven frame k.
std::string Original(const ClipSpec& c)
{
    return fixtures::Video(std::string("deint_stills_") + c.name + "_original.avi",
                           MovingSource(c) + " -frames:v " + std::to_string(2 * c.frames) + " -c:v ffv1");
}

// The ffmpeg command line's bwdif over the interlaced clip in `parity`, losslessly.
std::string CommandLineBwdif(const ClipSpec& c, const char* parity)
{
    const std::string clip = Woven(c);
    return fixtures::Video(std::string("deint_stills_") + c.name + "_bwdif_" + parity + ".avi",
                           "-i " + clip + " -vf bwdif=mode=send_frame:parity=" + parity +
                               ":deint=all -fps_mode passthrough -c:v ffv1 -pix_fmt " + c.format);
}

// The woven PAL DV clip with each frame's pictures flagged as `flags` says, a letter a frame: I
// interlaced (as encoded, top field first), P progressive. (ffmpeg's DV encoder flags every
// picture interlaced: the flag is cleared in the video control packs of the raw DV frames, then
// the frames are put into an AVI file as they are.)
std::string FlaggedDv(const std::string& flags)
{
    static std::map<std::string, std::string> made;
    if (const auto it = made.find(flags); it != made.end())
        return it->second;
    ClipSpec spec = kDvTff;
    spec.frames = static_cast<int>(flags.size());
    std::string dv = fixtures::ReadFile(
        fixtures::Video("deint_stills_dv_tff_" + std::to_string(flags.size()) + ".dv", WovenArgs(spec)));
    constexpr size_t kFrame = 144000, kSequence = 150 * 80, kBlock = 80;
    EXPECT_EQ(dv.size(), kFrame * flags.size());
    if (dv.size() != kFrame * flags.size())
        return "";
    for (size_t f = 0; f < flags.size(); ++f) {
        if (flags[f] != 'P')
            continue;
        for (size_t seq = 0; seq < 12; ++seq) {
            for (size_t block = 3; block <= 5; ++block) {  // the VAUX blocks of a DIF sequence
                for (size_t pack = 0; pack < 15; ++pack) {
                    const size_t at = f * kFrame + seq * kSequence + block * kBlock + 3 + 5 * pack;
                    if (static_cast<uint8_t>(dv[at]) == 0x61)  // video control: bit 4 of byte 3 says interlaced
                        dv[at + 3] = static_cast<char>(static_cast<uint8_t>(dv[at + 3]) & ~0x10u);
                }
            }
        }
    }
    const std::string dir = fixtures::ScratchDir();
    const std::string path = dir + "/flagged_" + flags + ".avi";
    EXPECT_TRUE(fixtures::WriteFile(dir + "/flagged.dv", dv));
    std::string output;
    EXPECT_EQ(fixtures::Run("ffmpeg -y -v error -f dv -i " + dir + "/flagged.dv -c:v copy " + path, &output), 0)
        << output;
    return made[flags] = path;
}

// ---------------------------------------------------------------------------------------------
// Helpers.

PictureOptions Deinterlaced(FieldOrder order = FieldOrder::Stream, Deinterlace which = Deinterlace::Interlaced)
{
    PictureOptions o;
    o.deinterlace = which;
    o.fieldOrder = order;
    return o;
}

// The clip's frame source with `options` set (empty, and the test failed, when it cannot be).
avitest::Opened OpenWith(const std::string& path, const PictureOptions& options,
                         FrameSourceUse use = FrameSourceUse::Fetches)
{
    avitest::Opened o = avitest::Open(path, use);
    std::string error;
    if (!o) {
        ADD_FAILURE() << "cannot open " << path;
        return o;
    }
    if (!o.source->SetPictureOptions(options, error)) {
        ADD_FAILURE() << path << ": " << error;
        o.source.reset();
    }
    return o;
}

// The still's bytes as handed out (empty for null: the test has failed then).
std::string Bytes(const media::FrameSource& source, const uint8_t* still)
{
    if (!still)
        return "";
    const size_t size =
        size_t{source.StillWidth()} * source.StillHeight() * pixels::PixelBytes(source.StillLayout());
    return std::string(reinterpret_cast<const char*>(still), size);
}

std::string Still(media::FrameSource& source, uint32_t index)
{
    const uint8_t* still = source.GetStill(index);
    EXPECT_NE(still, nullptr) << "frame " << index << ": " << source.LastError();
    return Bytes(source, still);
}

// Frame `index` fetched alone: a fresh source with `options`.
std::string StillAlone(const std::string& path, const PictureOptions& options, uint32_t index)
{
    avitest::Opened o = OpenWith(path, options);
    return o ? Still(*o.source, index) : "";
}

// A still of 8 or 16 bits a sample as the 8-bit picture the window shows: 16-bit samples rounded
// to the nearest 8-bit level.
avitest::Picture Shown(const std::string& still, uint32_t width, uint32_t height)
{
    if (still.size() == size_t{width} * height * 3)
        return avitest::FromRgb(reinterpret_cast<const uint8_t*>(still.data()), width, height);
    std::string narrow(size_t{width} * height * 3, '\0');
    for (size_t i = 0; i < narrow.size() && 2 * i + 1 < still.size(); ++i) {
        const uint32_t v = static_cast<uint8_t>(still[2 * i]) | uint32_t{static_cast<uint8_t>(still[2 * i + 1])} << 8;
        narrow[i] = static_cast<char>((v * 255 + 32767) / 65535);
    }
    return avitest::FromRgb(reinterpret_cast<const uint8_t*>(narrow.data()), width, height);
}

// The first differing byte of two stills, "" when equal.
std::string Difference(const std::string& a, const std::string& b)
{
    if (a == b)
        return "";
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    const auto at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    return "first difference at byte " + std::to_string(at) + ": " + std::to_string(static_cast<uint8_t>(a[at])) +
           " and " + std::to_string(static_cast<uint8_t>(b[at]));
}

// A batch's source splits a long enough run of an intra-only stream between two decoders where
// its decoder has no frame threads of its own: on two cores always. (On one there is no core for
// a second decoder; on more, HuffYUV's and DV's decoders take frame threads.)
bool BatchesSplit() { return std::thread::hardware_concurrency() == 2; }

// ---------------------------------------------------------------------------------------------
// Frame-exact: each frame's still, fetched alone, is the same bytes after jumps back, in a run
// read ahead (split between two decoders), every third frame, and as the window's DIB.

struct ExactCase {
    const char* name;
    ClipSpec clip;
    const char* flags;  // DV only: progressive frames between interlaced ones (FlaggedDv); "" woven as is
    PictureOptions options;
    bool split;  // a batch's run of the whole clip is split between two decoders (BatchesSplit())
};

PictureOptions SquareSixteen()
{
    PictureOptions o = Deinterlaced();
    o.squarePixels = true;
    o.depth = 16;
    return o;
}

const ExactCase kExactCases[] = {
    {"huffyuv", kHuffyuvTff, "", Deinterlaced(), true},
    {"huffyuv_bottom_first", kHuffyuvBff, "", Deinterlaced(FieldOrder::Bottom), true},
    {"dv_top_first", kDvTff, "", Deinterlaced(), false},
    {"dv_bottom_first", kDvBff, "", Deinterlaced(), false},
    {"dv_square_pixels_16_bits", kDvBff, "", SquareSixteen(), false},
    // Progressive pictures alone and in pairs between interlaced ones: each run of interlaced
    // pictures is deinterlaced as if the stream started there.
    {"dv_progressive_between", kDvTff, "IIPIIPPI", Deinterlaced(), false},
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class DeinterlacedStillsExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(DeinterlacedStillsExact, EveryWayOfFetchingGivesTheSameBytes)
{
    const ExactCase& c = GetParam();
    const std::string path = *c.flags ? FlaggedDv(c.flags) : Woven(c.clip);
    ASSERT_FALSE(path.empty());

    std::vector<std::string> alone;
    {
        avitest::Opened plain = avitest::Open(path);
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain.length, static_cast<uint32_t>(c.clip.frames));
        for (uint32_t i = 0; i < plain.length; ++i) {
            alone.push_back(StillAlone(path, c.options, i));
            ASSERT_FALSE(alone.back().empty()) << "frame " << i;
        }
    }
    const auto n = static_cast<uint32_t>(alone.size());

    // Jumps back and forth, repeats, the first and the last frame, with the decoder's own
    // threads (the window's source).
    {
        avitest::Opened o = OpenWith(path, c.options);
        ASSERT_TRUE(o);
        for (uint32_t i : {7u, 2u, 6u, 0u, 5u, 4u, 5u, n - 1, 1u, 0u, n - 2, 3u})
            EXPECT_EQ(Difference(Still(*o.source, i), alone[i]), "") << "frame " << i << " after jumps";
    }

    // A batch's source: the whole run read ahead, then every third frame.
    {
        avitest::Opened o = OpenWith(path, c.options, FrameSourceUse::Batches);
        ASSERT_TRUE(o);
        o.source->ReadAhead(0, n - 1, FrameLayout::Rgb);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(Difference(Still(*o.source, i), alone[i]), "") << "frame " << i << " in a run";
        if (c.split && BatchesSplit()) {
            EXPECT_EQ(o.source->ReadAheadDecoders(), 2) << "the run should be split between two decoders";
        }
        o.source->ReadAhead(0, n - 1, FrameLayout::Rgb, 3);
        for (uint32_t i = 0; i < n; i += 3)
            EXPECT_EQ(Difference(Still(*o.source, i), alone[i]), "") << "frame " << i << " of every third";
    }

    // The window's DIB, fetched as the window does (watched on the way): after a fetch of the
    // first frame that its watch abandoned, then from the last frame back to the first. The
    // still's picture, rows turned and at 8 bits.
    {
        avitest::Opened o = OpenWith(path, c.options);
        ASSERT_TRUE(o);
        const uint32_t w = o.source->StillWidth(), h = o.source->StillHeight();
        ASSERT_NE(o.source->GetFrame(n - 1), nullptr) << o.source->LastError();  // the decoder away from 0
        media::FetchWatch abandoning;
        abandoning.abandon = [] { return true; };
        EXPECT_EQ(o.source->GetFrame(0, abandoning), nullptr);
        EXPECT_TRUE(o.source->Abandoned());
        media::FetchWatch watch;
        watch.abandon = [] { return false; };
        for (uint32_t i : {1u, 0u}) {
            const uint8_t* dib = o.source->GetFrame(i, watch);
            ASSERT_NE(dib, nullptr) << "frame " << i << " after an abandoned fetch: " << o.source->LastError();
            EXPECT_EQ(avitest::FirstDifference(avitest::FromDib(dib, w, h), Shown(alone[i], w, h)), "")
                << "frame " << i << " after an abandoned fetch";
        }
        for (uint32_t i = n; i-- > 0;) {
            const uint8_t* dib = o.source->GetFrame(i, watch);
            ASSERT_NE(dib, nullptr) << "frame " << i << ": " << o.source->LastError();
            EXPECT_EQ(avitest::CheckDibLayout(dib, w, h), "");
            EXPECT_EQ(avitest::FirstDifference(avitest::FromDib(dib, w, h), Shown(alone[i], w, h)), "")
                << "frame " << i << " as a DIB";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, DeinterlacedStillsExact, ::testing::ValuesIn(kExactCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Quality: against the original frame of the same instant, each still is at least as close as
// the ffmpeg command line's bwdif makes it (within 0.1 dB). The three are compared in RGB made
// by one conversion: the engine's, each picture taken with the colour description of the
// interlaced clip's pictures (the lossless files made by ffmpeg carry no chroma siting, and DV's
// is top-left).

struct QualityCase {
    const char* name;
    ClipSpec clip;
    FieldOrder order;    // ours: the stream's, or the one chosen
    const char* parity;  // the command line's
};

const QualityCase kQualityCases[] = {
    {"huffyuv_top_first", kHuffyuvTff, FieldOrder::Stream, "tff"},
    {"huffyuv_bottom_first", kHuffyuvBff, FieldOrder::Bottom, "bff"},
    {"dv_top_first", kDvTff, FieldOrder::Stream, "tff"},
    {"dv_bottom_first", kDvBff, FieldOrder::Stream, "bff"},
    {"dv_ntsc_bottom_first", kDvNtsc, FieldOrder::Stream, "bff"},
};

// Every `step`-th frame of `path` from the first, described as `like` is and converted into RGB
// by the engine's converter.
std::vector<avitest::Picture> ConvertedAs(const std::string& path, const AVFrame& like, uint32_t step = 1)
{
    std::vector<avitest::Picture> pictures;
    const auto engine = avitest::OpenEngine(path);
    EXPECT_TRUE(engine) << path;
    if (!engine)
        return pictures;
    media::colour::FrameConverter converter;
    pixels::FrameImage image(FrameLayout::Rgb, engine->Width(), engine->Height());
    for (uint32_t i = 0; i < engine->Length(); i += step) {
        media::FramePtr picture;
        std::string error;
        EXPECT_TRUE(engine->FetchPicture(i, picture)) << path << " frame " << i << ": " << engine->LastError();
        if (!picture)
            break;
        picture->color_range = like.color_range;
        picture->colorspace = like.colorspace;
        picture->color_primaries = like.color_primaries;
        picture->color_trc = like.color_trc;
        picture->chroma_location = like.chroma_location;
        EXPECT_TRUE(converter.Convert(*picture, image, error)) << error;
        pictures.push_back(avitest::FromRgb(image.Data(), image.Width(), image.Height()));
    }
    return pictures;
}

void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class DeinterlacedStillsQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(DeinterlacedStillsQuality, AsCloseToTheOriginalAsTheCommandLinesBwdif)
{
    const QualityCase& c = GetParam();
    const std::string clip = Woven(c.clip);
    const auto engine = avitest::OpenEngine(clip);
    ASSERT_TRUE(engine);
    media::FramePtr first;
    ASSERT_TRUE(engine->FetchPicture(0, first)) << engine->LastError();
    const std::vector<avitest::Picture> originals = ConvertedAs(Original(c.clip), *first, 2);  // frames 2k
    const std::vector<avitest::Picture> theirs = ConvertedAs(CommandLineBwdif(c.clip, c.parity), *first);
    ASSERT_EQ(originals.size(), static_cast<size_t>(c.clip.frames));
    ASSERT_EQ(theirs.size(), static_cast<size_t>(c.clip.frames));

    avitest::Opened o = OpenWith(clip, Deinterlaced(c.order));
    ASSERT_TRUE(o);
    double oursSum = 0, theirsSum = 0;
    for (uint32_t k = 0; k < o.length; ++k) {
        const avitest::Picture ours = avitest::FromRgb(o.source->GetStill(k), o.width, o.height);
        ASSERT_EQ(ours.bgr.size(), originals[k].bgr.size()) << "frame " << k << ": " << o.source->LastError();
        const double oursPsnr = avitest::Psnr(ours, originals[k]);
        const double theirsPsnr = avitest::Psnr(theirs[k], originals[k]);
        EXPECT_GE(oursPsnr, theirsPsnr - 0.1) << "frame " << k;
        oursSum += oursPsnr;
        theirsSum += theirsPsnr;
    }
    std::printf("[ PSNR     ] %s: ours %.3f dB, ffmpeg's bwdif %.3f dB (mean of %u frames)\n", c.name,
                oursSum / o.length, theirsSum / o.length, o.length);
}

INSTANTIATE_TEST_SUITE_P(Clips, DeinterlacedStillsQuality, ::testing::ValuesIn(kQualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Combing: in a woven frame with motion neighbouring lines (from two instants) differ far more
// than lines two apart (one instant); in the deinterlaced still they agree again.

// Energy of the differences between neighbouring lines against that between lines two apart, in
// the luma of the still's RGB (BT.601 weights). Luma, because woven 4:2:0 pictures carry each
// chroma row from one field, which the conversion spreads over two lines of both fields: combing
// of its own, two lines high.
double Combing(const avitest::Picture& p)
{
    std::vector<double> luma(size_t{p.width} * p.height);
    for (size_t i = 0; i < luma.size(); ++i) {
        const uint8_t* bgr = p.bgr.data() + 3 * i;
        luma[i] = 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
    }
    double near = 0, far = 0;
    for (size_t i = 0; i + 2 * size_t{p.width} < luma.size(); ++i) {
        const double d1 = luma[i] - luma[i + p.width], d2 = luma[i] - luma[i + 2 * size_t{p.width}];
        near += d1 * d1;
        far += d2 * d2;
    }
    return far > 0 ? near / far : 0;
}

struct CombingCase {
    const char* name;
    ClipSpec clip;
    FieldOrder order;
};

const CombingCase kCombingCases[] = {
    {"huffyuv_top_first", kHuffyuvTff, FieldOrder::Stream},
    {"huffyuv_bottom_first", kHuffyuvBff, FieldOrder::Bottom},
    {"dv_top_first", kDvTff, FieldOrder::Stream},
    {"dv_bottom_first", kDvBff, FieldOrder::Stream},
    {"dv_ntsc_bottom_first", kDvNtsc, FieldOrder::Stream},
};

void PrintTo(const CombingCase& c, std::ostream* os) { *os << c.name; }

class DeinterlacedStillsCombing : public ::testing::TestWithParam<CombingCase> {};

TEST_P(DeinterlacedStillsCombing, GoesOnEveryFrameWithMotion)
{
    const CombingCase& c = GetParam();
    const std::string clip = Woven(c.clip);
    avitest::Opened plain = avitest::Open(clip);
    avitest::Opened o = OpenWith(clip, Deinterlaced(c.order));
    ASSERT_TRUE(plain && o);
    double worstBefore = 1e9, worstAfter = 0;
    for (uint32_t i = 0; i < o.length; ++i) {
        const double before = Combing(avitest::FromRgb(plain.source->GetFrameRgb(i), plain.width, plain.height));
        const double after = Combing(avitest::FromRgb(o.source->GetStill(i), o.width, o.height));
        // Every frame of the scrolling source moves: each woven one is combed.
        EXPECT_GE(before, 1.0) << "frame " << i << " shows no combing to remove";
        EXPECT_LT(after, before / 4) << "frame " << i << ": combing " << before << " -> " << after;
        worstBefore = std::min(worstBefore, before);
        worstAfter = std::max(worstAfter, after);
    }
    std::printf("[ COMBING  ] %s: woven at least %.2f, deinterlaced at most %.3f\n", c.name, worstBefore, worstAfter);
}

INSTANTIATE_TEST_SUITE_P(Clips, DeinterlacedStillsCombing, ::testing::ValuesIn(kCombingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Pictures DV flags progressive pass untouched when the interlaced ones are asked for (their
// stills are those without options), and are deinterlaced when every frame is; the interlaced
// pictures of the same stream are deinterlaced either way.

TEST(DeinterlacedStills, ProgressivePicturesPassUntouchedUnlessEveryFrameIsAsked)
{
    for (const std::string flags : {"PPPPPP", "IIPIIPPI"}) {
        SCOPED_TRACE(flags);
        const std::string path = FlaggedDv(flags);
        ASSERT_FALSE(path.empty());
        avitest::Opened plain = avitest::Open(path);
        avitest::Opened interlaced = OpenWith(path, Deinterlaced());
        avitest::Opened all = OpenWith(path, Deinterlaced(FieldOrder::Stream, Deinterlace::All));
        ASSERT_TRUE(plain && interlaced && all);
        ASSERT_EQ(plain.length, flags.size());
        for (uint32_t i = 0; i < plain.length; ++i) {
            const std::string stored = Bytes(*plain.source, plain.source->GetFrameRgb(i));
            ASSERT_FALSE(stored.empty());
            const std::string still = Still(*interlaced.source, i);
            if (flags[i] == 'P')
                EXPECT_EQ(Difference(still, stored), "") << "progressive frame " << i << " was changed";
            else
                EXPECT_NE(still, stored) << "interlaced frame " << i << " was not deinterlaced";
            EXPECT_NE(Still(*all.source, i), stored) << "frame " << i << " was not deinterlaced with All";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A run decodes each frame about once: frame i is made from frames i-1, i and i+1, which a run
// in order decodes once each. A run split between two decoders decodes again the neighbours at
// the edges of each decoder's blocks, so the blocks are long enough to keep that to a few.

class Conversion final : public media::decode::PictureConversion {
public:
    bool Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error) override
    {
        return m_converter.Convert(picture, out, error);
    }

private:
    media::colour::FrameConverter m_converter;
};

// The deinterlaced fetch, counting the chunks its engine reads for it.
class CountingFetch final : public media::decode::PictureFetch {
public:
    CountingFetch(const media::picture::DeinterlaceSettings& settings, std::atomic<uint64_t>& chunks)
        : m_fetch(settings, std::make_unique<media::decode::EngineFetch>()), m_chunks(chunks)
    {
    }
    bool Fetch(media::decode::FrameEngine& engine, uint32_t index, media::FramePtr& picture, std::string& error,
               const media::decode::DecodeWatch* watch) override
    {
        const uint64_t before = engine.Stats().packets;
        const bool ok = m_fetch.Fetch(engine, index, picture, error, watch);
        m_chunks += engine.Stats().packets - before;
        return ok;
    }
    uint32_t Reach() const override { return m_fetch.Reach(); }

private:
    media::DeinterlacedFetch m_fetch;
    std::atomic<uint64_t>& m_chunks;
};

TEST(DeinterlacedStills, ARunSplitBetweenTwoDecodersDecodesEachFrameAboutOnce)
{
    // FFV1 of keyframes only: no frame threads in its decoder, so a run is split wherever there
    // are two cores.
    const std::string path =
        fixtures::Video("deint_stills_ffv1_intra.avi",
                        "-f lavfi -i testsrc2=size=320x240:rate=50,format=yuv420p,scroll=horizontal=0.01 "
                        "-vf tinterlace=interleave_top -frames:v 48 -c:v ffv1 -g 1");
    const auto engine = avitest::OpenEngine(path, true);
    ASSERT_TRUE(engine) << path;
    const uint32_t n = engine->Length();
    ASSERT_EQ(n, 48u);
    std::atomic<uint64_t> chunks{0};
    const media::picture::DeinterlaceSettings settings{media::picture::DeinterlaceFrames::Interlaced,
                                                       media::picture::FieldOrderChoice::Stream, false};
    media::decode::ReadAhead ahead(
        *engine, 4, [] { return std::make_unique<Conversion>(); }, engine->Width(), engine->Height(),
        [&] { return std::make_unique<CountingFetch>(settings, chunks); });
    ASSERT_TRUE(ahead.Start(0, n - 1, FrameLayout::Rgb));
    for (uint32_t i = 0; i < n; ++i) {
        std::string error;
        ASSERT_NE(ahead.Take(error), nullptr) << "frame " << i << ": " << error;
    }
    ahead.Stop();
    EXPECT_EQ(ahead.Decoders(), std::thread::hardware_concurrency() >= 2 ? 2 : 1);
    // Each block's first frame needs the frame before it, its last one the frame after it.
    EXPECT_LE(chunks.load(), n + n / 4) << "chunks read for " << n << " frames";
    std::printf("[ DECODED  ] %llu chunks for a run of %u frames\n", static_cast<unsigned long long>(chunks.load()), n);
}

// ---------------------------------------------------------------------------------------------
// A frame the decoder gives no picture for: its still fails with the decoder's reason however it
// is fetched, and its neighbours are made without it (as at the stream's edges), the same bytes
// alone, after jumps and in a run.

TEST(DeinterlacedStills, AFrameNotDecodedFailsWithItsReasonAndItsNeighboursGoOnWithoutIt)
{
    // MJPEG, whose decoder gives no picture for a chunk of garbage (its pictures are flagged
    // progressive: every frame is asked for).
    const std::string intact = fixtures::Video(
        "deint_stills_mjpeg.avi", "-f lavfi -i testsrc2=size=320x240:rate=50,format=yuvj422p,scroll=horizontal=0.01 "
                                  "-vf tinterlace=interleave_top -frames:v 10 -c:v mjpeg -q:v 3");
    ASSERT_FALSE(intact.empty());
    constexpr uint32_t kLost = 4;
    const std::string path = fixtures::ScratchDir() + "/lost_frame.avi";
    ASSERT_TRUE(avi_writer::WriteBytes(path, avi_writer::DamageChunks(fixtures::ReadFile(intact), {kLost}, true)));
    const PictureOptions options = Deinterlaced(FieldOrder::Stream, Deinterlace::All);

    std::vector<std::string> alone;
    for (uint32_t i = 0; i < 10; ++i) {
        avitest::Opened o = OpenWith(path, options);
        ASSERT_TRUE(o);
        const uint8_t* still = o.source->GetStill(i);
        if (i == kLost) {
            EXPECT_EQ(still, nullptr);
            EXPECT_NE(o.source->LastError().find("frame 4 could not be decoded: "), std::string::npos)
                << o.source->LastError();
        } else {
            ASSERT_NE(still, nullptr) << "frame " << i << ": " << o.source->LastError();
        }
        alone.push_back(Bytes(*o.source, still));
    }
    // The neighbours miss the lost frame: made otherwise than from the intact file.
    EXPECT_NE(alone[kLost - 1], StillAlone(intact, options, kLost - 1));
    EXPECT_NE(alone[kLost + 1], StillAlone(intact, options, kLost + 1));

    const auto expect = [&](media::FrameSource& source, uint32_t i, const char* how) {
        const uint8_t* still = source.GetStill(i);
        if (i == kLost) {
            EXPECT_EQ(still, nullptr) << how;
            // The decoder's words (which name its context's address).
            EXPECT_NE(source.LastError().find("frame 4 could not be decoded: "), std::string::npos) << how;
            EXPECT_NE(source.LastError().find("No JPEG data found in image"), std::string::npos)
                << how << ": " << source.LastError();
        } else {
            EXPECT_EQ(Difference(Bytes(source, still), alone[i]), "") << "frame " << i << " " << how;
        }
    };
    avitest::Opened jumping = OpenWith(path, options);
    ASSERT_TRUE(jumping);
    for (uint32_t i : {5u, 4u, 3u, 4u, 6u, 2u, 3u, 4u, 5u})
        expect(*jumping.source, i, "after jumps");
    avitest::Opened batch = OpenWith(path, options, FrameSourceUse::Batches);
    ASSERT_TRUE(batch);
    batch.source->ReadAhead(0, batch.length - 1, FrameLayout::Rgb);
    for (uint32_t i = 0; i < batch.length; ++i)
        expect(*batch.source, i, "in a run");
}

}  // namespace
