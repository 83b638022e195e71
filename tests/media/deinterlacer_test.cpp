// The deinterlacer over real decoded frames: frame-exact (a run, single frames, jumps back and
// every Nth frame give the same bytes), missing neighbours treated as the stream's edges, combing
// gone where there is motion, the per-picture choices (untouched or not, field order), the same
// bytes as the ffmpeg command line's bwdif, and formats bwdif does not take rearranged losslessly.
#include "avi_test_util.h"
#include "support/fixtures.h"

#include "media/picture/deinterlacer.h"
#include "media/picture/field_flags.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using media::FramePtr;
using media::picture::DeinterlaceSettings;
using media::picture::Deinterlacer;
using Pictures = std::vector<FramePtr>;
using enum media::picture::DeinterlaceFrames;
using enum media::picture::FieldOrderChoice;

// Interlaced clips: testsrc2 scrolling sideways at 50 pictures a second, woven into 25 frames a
// second, each frame's fields from two moments. HuffYUV never flags its pictures; DV flags them
// in the order set.
std::string HuffyuvClip()
{
    return fixtures::Video("interlaced_huffyuv.avi",
                           "-f lavfi -i testsrc2=size=320x240:rate=50 -vf scroll=horizontal=0.01,"
                           "tinterlace=interleave_top -frames:v 8 -c:v huffyuv -pix_fmt yuv422p");
}

std::string DvClip(bool topFirst)
{
    const std::string weave =
        topFirst ? "tinterlace=interleave_top,setfield=tff" : "tinterlace=interleave_bottom,setfield=bff";
    return fixtures::Video(std::string("interlaced_dv_") + (topFirst ? "tff" : "bff") + ".avi",
                           "-f lavfi -i testsrc2=size=720x576:rate=50 -vf scroll=horizontal=0.01," + weave +
                               " -frames:v 6 -c:v dvvideo -pix_fmt yuv420p -flags +ilme+ildct");
}

// Every frame's decoded picture, in order.
Pictures Decode(const std::string& path)
{
    Pictures pictures;
    const auto engine = avitest::OpenEngine(path);
    EXPECT_TRUE(engine) << path;
    for (uint32_t i = 0; engine && i < engine->Length(); ++i) {
        FramePtr picture;
        EXPECT_TRUE(engine->FetchPicture(i, picture)) << engine->LastError();
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

const AVFrame* At(const Pictures& pictures, int64_t i)
{
    return i >= 0 && i < static_cast<int64_t>(pictures.size()) ? pictures[static_cast<size_t>(i)].get() : nullptr;
}

// Frame i made with its real neighbours, as bytes ("" on failure, which fails the test).
std::string MakeBytes(Deinterlacer& d, const Pictures& pictures, uint32_t i)
{
    FramePtr out;
    std::string error;
    if (!d.Make(At(pictures, int64_t{i} - 1), *pictures[i], At(pictures, int64_t{i} + 1), i, out, error)) {
        ADD_FAILURE() << "frame " << i << ": " << error;
        return "";
    }
    return avitest::PictureBytes(*out);
}

// The first differing byte of two pictures' bytes with the bytes around it in hex, "" if equal.
std::string HexDifference(const std::string& a, const std::string& b)
{
    if (a == b)
        return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto dump = [at](const std::string& s) {
        std::string text;
        char hex[4];
        for (size_t k = at < 8 ? 0 : at - 8; k < s.size() && k < at + 8; ++k) {
            std::snprintf(hex, sizeof hex, k == at ? "[%02x" : " %02x", static_cast<uint8_t>(s[k]));
            text += hex;
            if (k == at)
                text += "]";
        }
        return text;
    };
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(at) + ":\n  " + dump(a) + "\n  " + dump(b);
}

// Copies of `pictures` flagged as `flags` says, a letter a picture: P progressive, T interlaced
// top field first, B interlaced bottom field first.
Pictures Flagged(const Pictures& pictures, const std::string& flags)
{
    Pictures flagged;
    for (size_t i = 0; i < pictures.size() && i < flags.size(); ++i) {
        flagged.push_back(media::RefFrame(pictures[i].get()));
        media::picture::SetFieldFlags(*flagged.back(), flags[i] != 'P', flags[i] == 'T');
    }
    return flagged;
}

// ---------------------------------------------------------------------------------------------
// Frame-exact: a run from the start, every frame alone, and one deinterlacer asked for jumps
// back, repeats and every third frame all give the same bytes.

struct ExactCase {
    const char* name;
    const char* clip;  // "huffyuv", "dv" (top first), or the HuffYUV clip flagged as Flagged() reads it
    DeinterlaceSettings settings;
    uint64_t runGraphs;  // graphs a run from the start builds
};

const ExactCase kExactCases[] = {
    {"unflagged", "huffyuv", {Interlaced, Stream, false}, 1},
    {"flagged", "dv", {Interlaced, Stream, true}, 1},
    {"bottom_chosen", "dv", {All, Bottom, true}, 1},
    // Runs of interlaced pictures between progressive ones: 0-1, 3-5, 7.
    {"progressive_between", "TTPTTTPT", {Interlaced, Stream, true}, 3},
    // One graph for each field order.
    {"order_changes", "TTTBBBTT", {Interlaced, Stream, true}, 3},
};

Pictures ClipPictures(const std::string& clip)
{
    if (clip == "dv")
        return Decode(DvClip(true));
    Pictures pictures = Decode(HuffyuvClip());
    return clip == "huffyuv" ? std::move(pictures) : Flagged(pictures, clip);
}

class DeinterlacerExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(DeinterlacerExact, EveryWayOfAskingGivesTheRunsBytes)
{
    const ExactCase& c = GetParam();
    const Pictures pictures = ClipPictures(c.clip);
    ASSERT_GE(pictures.size(), 6u);
    const auto n = static_cast<uint32_t>(pictures.size());

    Deinterlacer run(c.settings);
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < n; ++i)
        expected.push_back(MakeBytes(run, pictures, i));
    // The run goes on in the graphs it has, feeding each frame once.
    EXPECT_EQ(run.Stats().graphs, c.runGraphs);

    for (uint32_t i = 0; i < n; ++i) {
        Deinterlacer alone(c.settings);
        EXPECT_EQ(HexDifference(MakeBytes(alone, pictures, i), expected[i]), "") << "frame " << i << " alone";
    }

    const uint32_t last = n - 1;
    // Jumps back, repeats, the last frame both ways, then every third frame.
    std::vector<uint32_t> asked = {3, 4, 5, 1, 2, 3, 0, 1, last, last - 1, last, 2, 2, 0, 3, last};
    for (uint32_t i = 1; i < n; i += 3)
        asked.push_back(i);
    Deinterlacer jumping(c.settings);
    for (uint32_t i : asked)
        EXPECT_EQ(HexDifference(MakeBytes(jumping, pictures, i), expected[i]), "") << "frame " << i << " when jumping";
}

INSTANTIATE_TEST_SUITE_P(DeinterlacerClips, DeinterlacerExact, ::testing::ValuesIn(kExactCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Missing neighbours: the picture is made as at the stream's edges, the same whether the
// deinterlacer starts afresh or has just made the frame before; a neighbour of another size
// counts as missing; and a missing neighbour changes the picture. A neighbour that is another
// picture than the one the deinterlacer fed for that frame is taken as given.

enum class Neighbour { Real, Missing, OtherSize, Replaced };

struct EdgeCase {
    const char* name;
    uint32_t index;
    Neighbour prev, next;
};

const EdgeCase kEdgeCases[] = {
    {"first_frame", 0, Neighbour::Missing, Neighbour::Real},
    {"last_frame", 7, Neighbour::Real, Neighbour::Missing},
    {"previous_not_decoded", 3, Neighbour::Missing, Neighbour::Real},
    {"next_not_decoded", 3, Neighbour::Real, Neighbour::Missing},
    {"neither_decoded", 3, Neighbour::Missing, Neighbour::Missing},
    {"previous_of_another_size", 3, Neighbour::OtherSize, Neighbour::Real},
    {"next_of_another_size", 3, Neighbour::Real, Neighbour::OtherSize},
    {"previous_replaced", 3, Neighbour::Replaced, Neighbour::Real},
    {"next_replaced", 3, Neighbour::Real, Neighbour::Replaced},
};

// A picture of half the size, of the same format.
FramePtr Smaller(const AVFrame& picture)
{
    FramePtr small(av_frame_alloc());
    small->format = picture.format;
    small->width = picture.width / 2;
    small->height = picture.height / 2;
    EXPECT_GE(av_frame_get_buffer(small.get(), 0), 0);
    av_image_copy(small->data, small->linesize, const_cast<const uint8_t**>(picture.data), picture.linesize,
                  static_cast<AVPixelFormat>(picture.format), small->width, small->height);
    return small;
}

class DeinterlacerEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DeinterlacerEdges, MissingNeighboursAreTheStreamsEdges)
{
    const EdgeCase& c = GetParam();
    const Pictures pictures = Decode(HuffyuvClip());
    ASSERT_EQ(pictures.size(), 8u);
    const DeinterlaceSettings settings{Interlaced, Stream, false};
    const AVFrame& cur = *pictures[c.index];
    FramePtr smaller = Smaller(cur);
    auto neighbour = [&](Neighbour kind, int64_t at) -> const AVFrame* {
        switch (kind) {
        case Neighbour::Real: return At(pictures, at);
        case Neighbour::OtherSize: return smaller.get();
        case Neighbour::Replaced: return At(pictures, (at + 3) % 8);
        case Neighbour::Missing: break;
        }
        return nullptr;
    };
    auto make = [&](Deinterlacer& d, Neighbour prev, Neighbour next) {
        FramePtr out;
        std::string error;
        EXPECT_TRUE(d.Make(neighbour(prev, int64_t{c.index} - 1), cur, neighbour(next, int64_t{c.index} + 1), c.index,
                           out, error))
            << error;
        if (!out)
            return std::string();
        EXPECT_EQ(out->format, cur.format);
        EXPECT_EQ(out->width, cur.width);
        EXPECT_EQ(out->height, cur.height);
        return avitest::PictureBytes(*out);
    };
    auto missing = [](Neighbour kind) { return kind == Neighbour::OtherSize ? Neighbour::Missing : kind; };

    Deinterlacer fresh(settings);
    const std::string alone = make(fresh, c.prev, c.next);
    // After the frames before it in a run, the graph holds frames index-1 and index.
    Deinterlacer after(settings);
    for (uint32_t i = 0; i < c.index; ++i)
        MakeBytes(after, pictures, i);
    EXPECT_EQ(HexDifference(make(after, c.prev, c.next), alone), "") << "after a run";

    Deinterlacer asMissing(settings);
    EXPECT_EQ(HexDifference(make(asMissing, missing(c.prev), missing(c.next)), alone), "") << "as missing";
    Deinterlacer real(settings);
    if (c.index > 0 && c.index < pictures.size() - 1) {
        EXPECT_NE(make(real, Neighbour::Real, Neighbour::Real), alone) << "the neighbours made no difference";
    }
}

INSTANTIATE_TEST_SUITE_P(DeinterlacerNeighbours, DeinterlacerEdges, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Combing: in a woven frame with motion, neighbouring lines (from two moments) differ far more
// than lines two apart (one moment); deinterlaced, the lines agree again.

// Energy of the differences between neighbouring luma lines against that between lines two apart.
double Combing(const AVFrame& picture)
{
    double near = 0, far = 0;
    for (int y = 0; y + 2 < picture.height; ++y) {
        const uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
        for (int x = 0; x < picture.width; ++x) {
            const double a = row[x], b = row[x + picture.linesize[0]], c = row[x + 2 * picture.linesize[0]];
            near += (a - b) * (a - b);
            far += (a - c) * (a - c);
        }
    }
    return far > 0 ? near / far : 0;
}

TEST(DeinterlacerCombing, DropsOnFramesWithMotion)
{
    const Pictures pictures = Decode(HuffyuvClip());
    ASSERT_EQ(pictures.size(), 8u);
    Deinterlacer d({Interlaced, Stream, false});
    int combed = 0;
    for (uint32_t i = 0; i < pictures.size(); ++i) {
        FramePtr out;
        std::string error;
        ASSERT_TRUE(d.Make(At(pictures, int64_t{i} - 1), *pictures[i], At(pictures, int64_t{i} + 1), i, out, error))
            << error;
        const double before = Combing(*pictures[i]), after = Combing(*out);
        if (before < 1)
            continue;  // no motion to speak of
        ++combed;
        EXPECT_LT(after, before / 4) << "frame " << i << ": combing " << before << " -> " << after;
    }
    EXPECT_GE(combed, 6) << "the clip's frames should be combed";
}

// ---------------------------------------------------------------------------------------------
// What each picture gets: untouched, or deinterlaced with the field order the settings and its
// flags call for (checked against the pictures made with either order chosen).

enum class Expect { Untouched, TopFirst, BottomFirst };

struct ChoiceCase {
    const char* name;
    DeinterlaceSettings settings;
    bool interlaced, topFirst;  // the picture's flags
    Expect expect;
};

const ChoiceCase kChoiceCases[] = {
    // name                        frames      order   codec flags  interlaced  tff    expect
    {"progressive_kept",          {Interlaced, Stream, true},       false,      false, Expect::Untouched},
    {"progressive_all",           {All,        Stream, true},       false,      false, Expect::TopFirst},
    {"flagged_top",               {Interlaced, Stream, true},       true,       true,  Expect::TopFirst},
    {"flagged_bottom",            {Interlaced, Stream, true},       true,       false, Expect::BottomFirst},
    {"flagged_bottom_top_chosen", {Interlaced, Top,    true},       true,       false, Expect::TopFirst},
    {"flagged_top_bottom_chosen", {All,        Bottom, true},       true,       true,  Expect::BottomFirst},
    {"unflagged_codec",           {Interlaced, Stream, false},      false,      false, Expect::TopFirst},
    {"unflagged_codec_bottom",    {Interlaced, Bottom, false},      false,      false, Expect::BottomFirst},
    {"unflagged_codec_stray_bff", {Interlaced, Stream, false},      true,       false, Expect::TopFirst},
};

class DeinterlacerChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DeinterlacerChoice, UntouchedOrInTheRightFieldOrder)
{
    const ChoiceCase& c = GetParam();
    const Pictures decoded = Decode(HuffyuvClip());
    ASSERT_EQ(decoded.size(), 8u);
    Pictures pictures;
    for (const FramePtr& p : decoded) {
        pictures.push_back(media::RefFrame(p.get()));
        media::picture::SetFieldFlags(*pictures.back(), c.interlaced, c.topFirst);
    }
    Deinterlacer topFirst({All, Top, true});
    Deinterlacer bottomFirst({All, Bottom, true});
    const std::string top = MakeBytes(topFirst, pictures, 3);
    const std::string bottom = MakeBytes(bottomFirst, pictures, 3);
    const std::string input = avitest::PictureBytes(*pictures[3]);
    ASSERT_NE(top, bottom);

    Deinterlacer d(c.settings);
    const std::string out = MakeBytes(d, pictures, 3);
    switch (c.expect) {
    case Expect::Untouched:
        EXPECT_EQ(HexDifference(out, input), "");
        EXPECT_FALSE(d.LastDeinterlaced());
        break;
    case Expect::TopFirst:
    case Expect::BottomFirst: {
        const bool topFirst = c.expect == Expect::TopFirst;
        EXPECT_EQ(HexDifference(out, topFirst ? top : bottom), "");
        EXPECT_NE(out, input);
        EXPECT_TRUE(d.LastDeinterlaced());
        EXPECT_EQ(d.LastTopFieldFirst(), topFirst);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(DeinterlacerSettings, DeinterlacerChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The ffmpeg command line's bwdif over the same file gives the same bytes for every frame, the
// first and the last included, in a run and frame by frame.

struct ReferenceCase {
    const char* name;
    const char* clip;    // "huffyuv", "dv_tff" or "dv_bff"
    const char* parity;  // bwdif's, as the settings should come to
    DeinterlaceSettings settings;
};

const ReferenceCase kReferenceCases[] = {
    {"huffyuv", "huffyuv", "tff", {Interlaced, Stream, false}},
    {"dv_top_first", "dv_tff", "tff", {Interlaced, Stream, true}},
    {"dv_bottom_first", "dv_bff", "bff", {Interlaced, Stream, true}},
};

class DeinterlacerReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DeinterlacerReference, SameBytesAsTheCommandLine)
{
    const ReferenceCase& c = GetParam();
    const std::string clip = c.clip == std::string("huffyuv") ? HuffyuvClip() : DvClip(c.clip == std::string("dv_tff"));
    ASSERT_FALSE(clip.empty());
    const Pictures pictures = Decode(clip);
    ASSERT_FALSE(pictures.empty());
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pictures[0]->format));
    const std::string reference = fixtures::ReadFile(fixtures::Video(
        std::string("bwdif_") + c.name + ".raw",
        "-i " + clip + " -vf bwdif=mode=send_frame:parity=" + c.parity +
            ":deint=all -fps_mode passthrough -f rawvideo -pix_fmt " + format));
    const size_t frameSize = avitest::PictureBytes(*pictures[0]).size();
    ASSERT_EQ(reference.size(), frameSize * pictures.size());

    Deinterlacer run(c.settings);
    for (uint32_t i = 0; i < pictures.size(); ++i) {
        const std::string expected = reference.substr(i * frameSize, frameSize);
        EXPECT_EQ(HexDifference(MakeBytes(run, pictures, i), expected), "") << "frame " << i << " in a run";
        Deinterlacer alone(c.settings);
        EXPECT_EQ(HexDifference(MakeBytes(alone, pictures, i), expected), "") << "frame " << i << " alone";
    }
}

INSTANTIATE_TEST_SUITE_P(DeinterlacerClips, DeinterlacerReference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Formats bwdif does not take: packed and semi-planar YUV and packed RGB are rearranged into
// their planar twins and back, so each sample comes out as the twin's own deinterlacing makes
// it; the picture keeps its colour description. Formats with no lossless twin are refused with
// the format named.

struct FormatCase {
    AVPixelFormat format;
    AVPixelFormat twin;  // AV_PIX_FMT_NONE: refused
};

const FormatCase kFormatCases[] = {
    {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P},  // taken as it is
    {AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV422P},   {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YVYU422, AV_PIX_FMT_YUV422P},   {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P},
    {AV_PIX_FMT_NV21, AV_PIX_FMT_YUV420P},      {AV_PIX_FMT_NV24, AV_PIX_FMT_YUV444P},
    {AV_PIX_FMT_NV42, AV_PIX_FMT_YUV444P},      {AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRP},
    {AV_PIX_FMT_BGR24, AV_PIX_FMT_GBRP},        {AV_PIX_FMT_RGB0, AV_PIX_FMT_GBRP},
    {AV_PIX_FMT_BGR0, AV_PIX_FMT_GBRP},         {AV_PIX_FMT_0RGB, AV_PIX_FMT_GBRP},
    {AV_PIX_FMT_0BGR, AV_PIX_FMT_GBRP},         {AV_PIX_FMT_RGBA, AV_PIX_FMT_GBRP},
    {AV_PIX_FMT_BGRA, AV_PIX_FMT_GBRP},         {AV_PIX_FMT_ARGB, AV_PIX_FMT_GBRP},
    {AV_PIX_FMT_ABGR, AV_PIX_FMT_GBRP},         {AV_PIX_FMT_RGB48LE, AV_PIX_FMT_GBRP16LE},
    {AV_PIX_FMT_BGR48LE, AV_PIX_FMT_GBRP16LE},  {AV_PIX_FMT_RGBA64LE, AV_PIX_FMT_GBRAP16LE},
    {AV_PIX_FMT_BGRA64LE, AV_PIX_FMT_GBRAP16LE}, {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE},
    {AV_PIX_FMT_RGB565LE, AV_PIX_FMT_NONE},     {AV_PIX_FMT_RGB555LE, AV_PIX_FMT_NONE},
};

FramePtr NewPicture(AVPixelFormat format, int width, int height)
{
    FramePtr picture(av_frame_alloc());
    picture->format = format;
    picture->width = width;
    picture->height = height;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    // (av_write_image_line2 adds its bits to what is there.)
    for (AVBufferRef* buf : picture->buf) {
        if (buf)
            std::memset(buf->data, 0, buf->size);
    }
    return picture;
}

// `picture` converted to `format` by libswscale: test pictures with the clip's combing.
FramePtr Converted(const AVFrame& picture, AVPixelFormat format)
{
    FramePtr to = NewPicture(format, picture.width, picture.height);
    SwsContext* sws = sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                     picture.width, picture.height, format, SWS_POINT, nullptr, nullptr, nullptr);
    EXPECT_TRUE(sws);
    if (sws)
        sws_scale(sws, picture.data, picture.linesize, 0, picture.height, to->data, to->linesize);
    sws_freeContext(sws);
    return to;
}

// One component's samples, row by row, read through the format's descriptor.
std::vector<uint32_t> Component(const AVFrame& picture, int component)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    const bool chroma = (component == 1 || component == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    const int w = chroma ? AV_CEIL_RSHIFT(picture.width, desc->log2_chroma_w) : picture.width;
    const int h = chroma ? AV_CEIL_RSHIFT(picture.height, desc->log2_chroma_h) : picture.height;
    std::vector<uint32_t> samples(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        av_read_image_line2(samples.data() + static_cast<size_t>(y) * w, const_cast<const uint8_t**>(picture.data),
                            picture.linesize, desc, 0, y, component, w, 0, 4);
    return samples;
}

// `planar` rearranged into `format`, component by component; a fourth component the twin lacks
// (alpha or padding) is filled with 0x5a.
FramePtr Rearranged(const AVFrame& planar, AVPixelFormat format)
{
    FramePtr to = NewPicture(format, planar.width, planar.height);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planarComponents = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(planar.format))->nb_components;
    for (int c = 0; c < desc->nb_components; ++c) {
        std::vector<uint32_t> samples = c < planarComponents ? Component(planar, c) : std::vector<uint32_t>();
        const bool chroma = (c == 1 || c == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int w = chroma ? AV_CEIL_RSHIFT(planar.width, desc->log2_chroma_w) : planar.width;
        const int h = chroma ? AV_CEIL_RSHIFT(planar.height, desc->log2_chroma_h) : planar.height;
        if (samples.empty())
            samples.assign(static_cast<size_t>(w) * h, 0x5a);
        for (int y = 0; y < h; ++y)
            av_write_image_line2(samples.data() + static_cast<size_t>(y) * w, to->data, to->linesize, desc, 0, y, c, w,
                                 4);
    }
    return to;
}

void Describe(AVFrame& picture, AVColorRange range)
{
    picture.colorspace = AVCOL_SPC_BT709;
    picture.color_range = range;
    picture.color_primaries = AVCOL_PRI_BT709;
    picture.color_trc = AVCOL_TRC_BT709;
    picture.chroma_location = AVCHROMA_LOC_TOPLEFT;
    picture.sample_aspect_ratio = AVRational{16, 15};
}

class DeinterlacerFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DeinterlacerFormats, RearrangedLosslesslyOrRefused)
{
    const FormatCase& c = GetParam();
    const char* name = av_get_pix_fmt_name(c.format);
    const Pictures decoded = Decode(HuffyuvClip());
    ASSERT_EQ(decoded.size(), 8u);
    const DeinterlaceSettings settings{All, Top, false};
    // Limited range is rewritten by the rearrangement and must come back; full range must not be
    // converted on the way.
    for (AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG}) {
        SCOPED_TRACE(av_color_range_name(range));
        const AVPixelFormat source = c.twin == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV422P : c.twin;
        Pictures twins, pictures;
        for (uint32_t i = 2; i <= 4; ++i) {
            twins.push_back(Converted(*decoded[i], source));
            pictures.push_back(c.twin == AV_PIX_FMT_NONE ? NewPicture(c.format, decoded[i]->width, decoded[i]->height)
                                                         : Rearranged(*twins.back(), c.format));
            Describe(*twins.back(), range);
            Describe(*pictures.back(), range);
        }

        Deinterlacer d(settings);
        FramePtr out;
        std::string error;
        const bool made = d.Make(pictures[0].get(), *pictures[1], pictures[2].get(), 3, out, error);
        if (c.twin == AV_PIX_FMT_NONE) {
            EXPECT_FALSE(made);
            EXPECT_NE(error.find(name), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(made) << error;
        ASSERT_EQ(out->format, c.format);
        EXPECT_EQ(out->width, pictures[1]->width);
        EXPECT_EQ(out->height, pictures[1]->height);
        EXPECT_EQ(out->colorspace, AVCOL_SPC_BT709);
        EXPECT_EQ(out->color_range, range);
        EXPECT_EQ(out->color_primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(out->color_trc, AVCOL_TRC_BT709);
        EXPECT_EQ(out->chroma_location, AVCHROMA_LOC_TOPLEFT);
        EXPECT_EQ(out->sample_aspect_ratio.num, 16);
        EXPECT_EQ(out->sample_aspect_ratio.den, 15);

        Deinterlacer planar(settings);
        FramePtr twinOut;
        ASSERT_TRUE(planar.Make(twins[0].get(), *twins[1], twins[2].get(), 3, twinOut, error)) << error;
        ASSERT_NE(Component(*twinOut, 0), Component(*twins[1], 0)) << "nothing was deinterlaced";
        const int components =
            std::min(av_pix_fmt_desc_get(c.twin)->nb_components, av_pix_fmt_desc_get(c.format)->nb_components);
        for (int k = 0; k < components; ++k)
            EXPECT_TRUE(Component(*out, k) == Component(*twinOut, k)) << name << " component " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(DeinterlacerPixelFormats, DeinterlacerFormats, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(av_get_pix_fmt_name(info.param.format)); });

}  // namespace
