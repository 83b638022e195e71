// HDR stills that look as they were meant: an SDR picture (colour bars at 75% and 100%, a grey
// ramp, skin tones) graded into HDR as production does it (BT.2408: SDR's 100% at HDR reference
// white, 203 cd/m², BT.709 colours carried in BT.2020), coded as 10-bit HEVC with PQ or HLG, in
// MP4 and Matroska, with and without mastering metadata. Its SDR still is compared with the SDR
// picture in CIEDE2000 over the pixels that 4:2:0 itself keeps (the same picture coded as SDR
// 4:2:0 comes back within one level there; colour edges do not); patches above reference white
// come out brighter with their light, below 255 up to 80% of the stated peak, which is 255.
//
// The grading into HDR is done here in double precision: BT.1886's EOTF (gamma 2.4) of the SDR
// values, x 203 cd/m², BT.709 to BT.2020, then PQ's inverse EOTF, or for HLG the inverse of its
// OOTF for a 1000 cd/m² display and its OETF.
#include "avi_test_util.h"
#include "media/frame_source.h"
#include "media/video_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

constexpr uint32_t kWidth = 384, kHeight = 216;
using Rgb = std::array<double, 3>;

// ---- the grading into HDR ----

double NitsToPq(double l)
{
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(std::max(l, 0.0) / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

double HlgOetf(double e)
{
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
}

// BT.709 to BT.2020, linear (ITU-R BT.2087).
Rgb To2020(const Rgb& c)
{
    return {0.627403895934699 * c[0] + 0.329283038377884 * c[1] + 0.043313065687417 * c[2],
            0.069097289358232 * c[0] + 0.919540395075459 * c[1] + 0.011362315566309 * c[2],
            0.016391438875150 * c[0] + 0.088013307877226 * c[1] + 0.895595253247624 * c[2]};
}

// Display light (cd/m², BT.2020) to the non-linear signal.
Rgb Encode(const Rgb& light, bool hlg)
{
    Rgb e{};
    if (!hlg) {
        for (int i = 0; i < 3; ++i)
            e[i] = NitsToPq(light[i]);
        return e;
    }
    // The inverse of the OOTF (BT.2100 Note 5e): Y_s = (Y_d / L_W)^(1/gamma), E = F_D / (L_W Y_s^(gamma-1)).
    const double yd = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
    const double ys = std::pow(yd / 1000, 1 / 1.2);
    for (int i = 0; i < 3; ++i)
        e[i] = HlgOetf(ys > 0 ? light[i] / (1000 * std::pow(ys, 0.2)) : 0);
    return e;
}

struct Picture {
    std::vector<Rgb> sdr;           // 0..255 levels of the SDR picture
    std::vector<double> highlight;  // cd/m² of a highlight patch's grey, 0 elsewhere
};

// The test picture: bars, ramp and skin tones in SDR, and a strip of grey highlights.
Picture MakePicture()
{
    Picture p;
    p.sdr.resize(kWidth * kHeight);
    p.highlight.assign(kWidth * kHeight, 0);
    const Rgb bars75[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    const Rgb bars100[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                           {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    const Rgb skin[] = {{255, 219, 172}, {241, 194, 125}, {224, 172, 105}, {198, 134, 66},
                        {141, 85, 36},   {92, 58, 38},    {232, 190, 172}, {168, 118, 92}};
    const double highlights[] = {250, 300, 400, 500, 650, 800, 900, 1000};
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = y * kWidth + x;
            const uint32_t col = x * 8 / kWidth;
            if (y < 64)
                p.sdr[i] = bars75[col];
            else if (y < 112)
                p.sdr[i] = bars100[col];
            else if (y < 136)
                p.sdr[i].fill(std::round(x * 255.0 / (kWidth - 1)));
            else if (y < 184)
                p.sdr[i] = skin[col];
            else
                p.highlight[i] = highlights[col];
        }
    }
    return p;
}

// Rows of 10-bit Y, Cb, Cr (BT.2020 non-constant luminance, limited range) of the picture
// graded into HDR, as yuv444p10le.
std::string GradeIntoHdr(const Picture& p, bool hlg)
{
    std::vector<uint16_t> planes(3 * kWidth * kHeight);
    for (size_t i = 0; i < kWidth * kHeight; ++i) {
        Rgb light{};
        if (p.highlight[i] > 0) {
            light = {p.highlight[i], p.highlight[i], p.highlight[i]};
        } else {
            Rgb lin{};
            for (int k = 0; k < 3; ++k)
                lin[k] = 203 * std::pow(p.sdr[i][k] / 255, 2.4);
            light = To2020(lin);
        }
        const Rgb e = Encode(light, hlg);
        const double yp = 0.2627 * e[0] + 0.6780 * e[1] + 0.0593 * e[2];
        const double cb = (e[2] - yp) / 1.8814, cr = (e[0] - yp) / 1.4746;
        planes[i] = static_cast<uint16_t>(std::lround(876 * yp + 64));
        planes[kWidth * kHeight + i] = static_cast<uint16_t>(std::lround(896 * cb + 512));
        planes[2 * kWidth * kHeight + i] = static_cast<uint16_t>(std::lround(896 * cr + 512));
    }
    return std::string(reinterpret_cast<const char*>(planes.data()), planes.size() * 2);
}

// The SDR picture as BT.709 limited-range 10-bit Y, Cb, Cr.
std::string AsSdrYuv(const Picture& p)
{
    std::vector<uint16_t> planes(3 * kWidth * kHeight);
    for (size_t i = 0; i < kWidth * kHeight; ++i) {
        const Rgb e = p.highlight[i] > 0 ? Rgb{1, 1, 1} : Rgb{p.sdr[i][0] / 255, p.sdr[i][1] / 255, p.sdr[i][2] / 255};
        const double yp = 0.2126 * e[0] + 0.7152 * e[1] + 0.0722 * e[2];
        planes[i] = static_cast<uint16_t>(std::lround(876 * yp + 64));
        planes[kWidth * kHeight + i] = static_cast<uint16_t>(std::lround(896 * (e[2] - yp) / 1.8556 + 512));
        planes[2 * kWidth * kHeight + i] = static_cast<uint16_t>(std::lround(896 * (e[0] - yp) / 1.5748 + 512));
    }
    return std::string(reinterpret_cast<const char*>(planes.data()), planes.size() * 2);
}

// Two frames of `yuv` coded as lossless 10-bit 4:2:0 HEVC with `params` into `name`; the
// container told the colour too by `tags` (ffmpeg's options).
std::string Encode(const std::string& name, const std::string& yuv, const std::string& params,
                   const std::string& tags = "")
{
    const std::string dir = fixtures::ScratchDir();
    const std::string raw = dir + "/picture.yuv", out = dir + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(raw, yuv + yuv));
    const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv444p10le -s " + std::to_string(kWidth) +
                            "x" + std::to_string(kHeight) + " -r 25 -i " + raw +
                            " -pix_fmt yuv420p10le -c:v libx265 -x265-params 'log-level=error:lossless=1:" + params +
                            "' " + tags + " " + out;
    std::string log;
    EXPECT_EQ(fixtures::Run(cmd, &log), 0) << cmd << "\n" << log;
    return out;
}

// ---- colour difference ----

struct Lab {
    double l, a, b;
};

Lab ToLab(const uint8_t* rgb)
{
    double lin[3];
    for (int k = 0; k < 3; ++k)
        lin[k] = std::pow(rgb[k] / 255.0, 2.4);
    const double x = 0.4124564 * lin[0] + 0.3575761 * lin[1] + 0.1804375 * lin[2];
    const double y = 0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.0721750 * lin[2];
    const double z = 0.0193339 * lin[0] + 0.1191920 * lin[1] + 0.9503041 * lin[2];
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
double DeltaE2000(const Lab& p, const Lab& q)
{
    const double pi = 3.14159265358979323846, deg = pi / 180;
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double cc1 = std::hypot(a1, p.b), cc2 = std::hypot(a2, q.b);
    const auto hue = [&](double b, double a) {
        if (a == 0 && b == 0)
            return 0.0;
        const double h = std::atan2(b, a) / deg;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dl = q.l - p.l, dc = cc2 - cc1;
    double dh = 0;
    if (cc1 * cc2 != 0)
        dh = std::abs(h2 - h1) <= 180 ? h2 - h1 : (h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360);
    const double dhh = 2 * std::sqrt(cc1 * cc2) * std::sin(dh / 2 * deg);
    const double lm = (p.l + q.l) / 2, ccm = (cc1 + cc2) / 2;
    double hm = h1 + h2;
    if (cc1 * cc2 != 0)
        hm = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2 : (h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2);
    const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                     0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
    const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(ccm, 7) / (std::pow(ccm, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
    const double sc = 1 + 0.045 * ccm, sh = 1 + 0.015 * ccm * t;
    const double rt = -std::sin(2 * dtheta * deg) * rc;
    return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dhh / sh, 2) + rt * (dc / sc) * (dhh / sh));
}

// ---- the stills ----

// The still of frame 0 of `path` as the frame source gives it by default (B,G,R rows); the
// window's picture of it (the DIB) and a batch's are the same.
avitest::Picture StillOf(const std::string& path, std::string* notes = nullptr)
{
    avitest::Opened o = avitest::Open(path);
    EXPECT_TRUE(o) << path;
    if (!o)
        return {};
    if (notes)
        for (const std::string& n : o.source->PictureNotes())
            *notes += n + "; ";
    avitest::Picture still = avitest::FromRgb(o.source->GetFrameRgb(0), o.width, o.height);
    EXPECT_EQ(avitest::FromDib(o.source->GetFrame(0), o.width, o.height).bgr, still.bgr) << "the window's picture";
    avitest::ExpectBatchLikeFetches(*o.stream);
    return still;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

TEST(HdrStills, SdrContentComesBackAsItWasAndHighlightsRollOffToThePeak)
{
    const Picture picture = MakePicture();
    // Where 4:2:0 itself keeps the picture: the SDR picture coded the same way comes back
    // within one level.
    const avitest::Picture sdrStill =
        StillOf(Encode("sdr.mp4", AsSdrYuv(picture), "colorprim=bt709:transfer=bt709:colormatrix=bt709"));
    ASSERT_EQ(sdrStill.width, kWidth);
    std::vector<bool> kept(kWidth * kHeight);
    size_t keptCount = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = y * kWidth + x;
            bool within = picture.highlight[i] == 0;
            for (int k = 0; k < 3 && within; ++k)
                within = std::abs(sdrStill.Row(y)[3 * x + 2 - k] - picture.sdr[i][k]) <= 1;
            kept[i] = within;
            keptCount += within;
        }
    ASSERT_GT(keptCount, kWidth * kHeight / 2);

    const std::string mastering = ":master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)L(10000000,50)"
                                  ":max-cll=1000,400";
    struct Case {
        const char* name;
        bool hlg;
        const char* params;
        const char* container;
    } cases[] = {
        {"PQ in MP4, no metadata", false, "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc", "mp4"},
        {"PQ in Matroska, mastering display and MaxCLL 1000", false,
         "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc", "mkv"},
        {"HLG in MP4", true, "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "mp4"},
        {"HLG in Matroska", true, "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc", "mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string params = c.params;
        if (std::string(c.name).find("mastering") != std::string::npos)
            params += mastering;
        std::string notes;
        // MP4 states the colour in its sample entry too (as phones write it); Matroska leaves it
        // to the codec's own headers here.
        const std::string tags = std::string(c.container) != "mp4" ? ""
                                 : c.hlg ? "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc"
                                         : "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc";
        const avitest::Picture still = StillOf(
            Encode(std::string("hdr.") + c.container, GradeIntoHdr(picture, c.hlg), params, tags), &notes);
        ASSERT_EQ(still.width, kWidth);
        EXPECT_NE(notes.find(std::string("tone-mapped from ") + (c.hlg ? "HLG" : "PQ") + " (BT.2100) to SDR (BT.709)"),
                  std::string::npos)
            << notes;
        std::vector<double> differences;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const size_t i = y * kWidth + x;
                if (!kept[i])
                    continue;
                const uint8_t* got = still.Row(y) + 3 * x;
                const uint8_t mine[3] = {got[2], got[1], got[0]};
                uint8_t want[3];
                for (int k = 0; k < 3; ++k)
                    want[k] = static_cast<uint8_t>(picture.sdr[i][k]);
                differences.push_back(DeltaE2000(ToLab(want), ToLab(mine)));
            }
        const double median = Percentile(differences, 0.5), p99 = Percentile(differences, 0.99);
        std::printf("%s: CIEDE2000 median %.2f, 99th percentile %.2f over %zu pixels\n", c.name, median, p99,
                    differences.size());
        EXPECT_LE(median, 2.0);
        EXPECT_LE(p99, 5.0);

        // The highlights, left to right brighter: up to 80% of the peak (1000 cd/m², stated or
        // taken) each a level of its own below 255; above, at most 255, which the peak reaches.
        int last = -1;
        for (uint32_t col = 0; col < 8; ++col) {
            const uint32_t x = col * kWidth / 8 + kWidth / 16, y = 200;
            const int level = still.Row(y)[3 * x + 1];
            const double nits = picture.highlight[y * kWidth + x];
            if (nits <= 800) {
                EXPECT_GT(level, last) << nits << " cd/m²";
                EXPECT_LT(level, 255) << nits << " cd/m²";
            } else {
                EXPECT_GE(level, last) << nits << " cd/m²";
            }
            last = level;
        }
        EXPECT_EQ(last, 255) << "the peak";
    }
}

}  // namespace
