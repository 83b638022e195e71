// The integer YUV kernels against the exact conversion in double precision:
//  - the matrix over the whole 8-bit grid of (Y, Cb, Cr), for each matrix and range: every value
//    the nearest level, but where the exact value lies within the arithmetic's own bound of
//    halfway between two (derived here from the exact coefficients: half a unit of each
//    product's rounding and what rounding each coefficient to 16 bits can add), and every
//    vector version byte for byte the plain one;
//  - chroma interpolation: every weight each subsampling and siting uses, on random samples,
//    exactly the weighted sum of the two nearest samples at the chroma position;
//  - whole pictures of every layout and siting taken, against the reference conversion.
#include "media/colour/integer_yuv.h"
#include "media/colour/yuv_fixed_point.h"
#include "media/colour/yuv_layout.h"
#include "media/colour/yuv_row_kernels.h"
#include "yuv_reference.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace media::colour;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kCbStep = 17;  // a slice of the grid: the sanitizers make the whole of it slow
#else
constexpr int kCbStep = 1;
#endif

struct MatrixCase {
    const char* name;
    double kr, kb;
    bool fullRange;
};

const MatrixCase kMatrices[] = {
    {"BT.601 limited", 0.299, 0.114, false},
    {"BT.601 full", 0.299, 0.114, true},
    {"BT.709 limited", 0.2126, 0.0722, false},
    {"BT.709 full", 0.2126, 0.0722, true},
};

// The exact conversion: levels of R, G, B (not clamped) of (Y, Cb, Cr), chroma in 1/32 levels.
struct Exact {
    double kr, kb, kg, luma, chroma;
    Exact(const MatrixCase& m)
        : kr(m.kr), kb(m.kb), kg(1 - m.kr - m.kb), luma(m.fullRange ? 1 : 255.0 / 219),
          chroma(m.fullRange ? 1 : 255.0 / 224)
    {}
    double y0(int y, bool full) const { return luma * (y - (full ? 0 : 16)); }
    double R(double yy, double pr) const { return yy + chroma * 2 * (1 - kr) * pr; }
    double B(double yy, double pb) const { return yy + chroma * 2 * (1 - kb) * pb; }
    double G(double yy, double pb, double pr) const
    {
        return yy - chroma * 2 * ((1 - kb) * kb * pb + (1 - kr) * kr * pr) / kg;
    }
};

// How far, in levels, the arithmetic may stray from the exact value before its last rounding:
// half a unit (1/64 level) for each product's rounding, and the coefficient's own rounding to
// 16 bits times the largest sample it multiplies.
double TermBound(double coefficient, double largestInput)
{
    return (0.5 + std::abs(coefficient - std::round(coefficient)) * largestInput / 32768) / 64;
}

TEST(YuvKernels, TheMatrixGivesTheNearestLevelOverTheWholeGrid)
{
    const auto kernels = UsableYuvRowKernels();
    ASSERT_EQ(std::string(kernels.front()->name), "plain");
    std::vector<uint8_t> y(256);
    for (int i = 0; i < 256; ++i)
        y[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::vector<int16_t> cb(256), cr(256);
    std::vector<uint8_t> plain(3 * 256), vector(3 * 256);
    for (const MatrixCase& m : kMatrices) {
        SCOPED_TRACE(m.name);
        const Exact exact(m);
        const YuvCoefficients k = FixedPointCoefficients(m.kr, m.kb, m.fullRange);
        const double lumaBound = TermBound(exact.luma * 16384, m.fullRange ? 32640 : 30592);
        const double crR = exact.chroma * 2 * (1 - m.kr), cbB = exact.chroma * 2 * (1 - m.kb);
        const double boundR = lumaBound + TermBound(crR * 8192, 32768);
        const double boundB = lumaBound + TermBound(cbB * 8192, 32768);
        const double boundG = lumaBound + TermBound(cbB * m.kb / exact.kg * 8192, 32768) +
                              TermBound(crR * m.kr / exact.kg * 8192, 32768);
        size_t wrong = 0;
        std::string first;
        for (int u = 0; u < 256; u += kCbStep) {
            for (int v = 0; v < 256; ++v) {
                std::fill(cb.begin(), cb.end(), static_cast<int16_t>(CentredChroma(32 * u)));
                std::fill(cr.begin(), cr.end(), static_cast<int16_t>(CentredChroma(32 * v)));
                kernels.front()->matrix(y.data(), cb.data(), cr.data(), k, false, plain.data(), 256);
                for (int x = 0; x < 256; ++x) {
                    const double yy = exact.y0(x, m.fullRange);
                    const double levels[3] = {exact.R(yy, v - 128), exact.G(yy, u - 128, v - 128),
                                              exact.B(yy, u - 128)};
                    const double bounds[3] = {boundR, boundG, boundB};
                    for (int c = 0; c < 3; ++c) {
                        const uint8_t got = plain[static_cast<size_t>(3 * x + c)];
                        if (!avitest::IsNearestLevel(std::clamp(levels[c], 0.0, 255.0), got, bounds[c]) &&
                            wrong++ == 0)
                            first = "Y " + std::to_string(x) + " Cb " + std::to_string(u) + " Cr " +
                                    std::to_string(v) + ": " + "RGB"[c] + " " + std::to_string(got) +
                                    ", exactly " + std::to_string(levels[c]);
                    }
                }
                for (size_t i = 1; i < kernels.size(); ++i) {
                    kernels[i]->matrix(y.data(), cb.data(), cr.data(), k, false, vector.data(), 256);
                    ASSERT_EQ(vector, plain) << kernels[i]->name << " at Cb " << u << " Cr " << v;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "first: " << first;
    }
}

// Chroma positions, as the exact conversion has them: luma sample x of a row subsampled by
// `sub` lies (x - offset) / sub chroma samples from the first, the offset 0 (sited at the first
// luma sample of its group) or (sub - 1) / 2 (in its middle); the value there is interpolated
// linearly between the two nearest samples, the edge samples repeated beyond the edges.
double Interpolated(const std::vector<double>& samples, double position)
{
    const auto at = [&](long i) {
        return samples[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(samples.size()) - 1))];
    };
    const long i = static_cast<long>(std::floor(position));
    const double a = position - static_cast<double>(i);
    return (1 - a) * at(i) + a * at(i + 1);
}

TEST(YuvKernels, ChromaIsInterpolatedExactlyAtEverySitingsWeights)
{
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> sample(0, 255);
    for (const YuvRowKernels* kernels : UsableYuvRowKernels()) {
        SCOPED_TRACE(kernels->name);
        // Across: 1, 2 and 4 luma samples a chroma sample, left sited and centred. The widths
        // give the vector loops whole steps and a remainder.
        for (int log2Sub = 0; log2Sub <= 2; ++log2Sub) {
            for (const bool left : {true, false}) {
                SCOPED_TRACE("across 1/" + std::to_string(1 << log2Sub) + (left ? " left" : " centred"));
                const int sub = 1 << log2Sub, count = 77;
                std::vector<int16_t> v(static_cast<size_t>(count) + 2);
                std::vector<double> exact(static_cast<size_t>(count));
                for (int j = 0; j < count; ++j) {
                    v[static_cast<size_t>(j) + 1] = static_cast<int16_t>(4 * sample(random));
                    exact[static_cast<size_t>(j)] = v[static_cast<size_t>(j) + 1] / 4.0;
                }
                v.front() = v[1];
                v.back() = v[static_cast<size_t>(count)];
                std::vector<int16_t> out(static_cast<size_t>(count * sub));
                kernels->widen(v.data() + 1, count, HorizontalPhases(log2Sub, left), out.data());
                const double offset = left ? 0 : (sub - 1) / 2.0;
                for (int x = 0; x < count * sub; ++x) {
                    const double chroma = Interpolated(exact, (x - offset) / sub);
                    ASSERT_EQ(out[static_cast<size_t>(x)], CentredChroma(static_cast<int>(std::lround(chroma * 32))))
                        << "luma sample " << x << ", exactly " << chroma;
                }
            }
        }
        // Down: 2 luma rows a chroma row, top sited and centred.
        for (const bool top : {true, false}) {
            SCOPED_TRACE(top ? "down 1/2 top" : "down 1/2 centred");
            const int chromaRows = 5, count = 45;
            std::vector<std::vector<uint8_t>> rows(chromaRows, std::vector<uint8_t>(count));
            for (auto& row : rows)
                for (auto& s : row)
                    s = static_cast<uint8_t>(sample(random));
            for (int y = 0; y < 2 * chromaRows; ++y) {
                const ChromaRows from = VerticalWeights(y, 1, top, chromaRows);
                std::vector<int16_t> out(count);
                kernels->blend(rows[static_cast<size_t>(from.row0)].data(), rows[static_cast<size_t>(from.row1)].data(),
                               from.weight0, from.weight1, count, out.data());
                for (int i = 0; i < count; ++i) {
                    std::vector<double> column;
                    for (const auto& row : rows)
                        column.push_back(row[static_cast<size_t>(i)]);
                    const double chroma = Interpolated(column, (y - (top ? 0 : 0.5)) / 2);
                    ASSERT_EQ(out[static_cast<size_t>(i)], std::lround(chroma * 4))
                        << "luma row " << y << " column " << i << ", exactly " << chroma;
                }
            }
        }
    }
}

// A picture of random samples in `format`, with the meaning given.
struct RandomPicture {
    AVFrame* frame = av_frame_alloc();
    RandomPicture(AVPixelFormat format, int width, int height, std::mt19937& random)
    {
        frame->format = format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0)
            return;
        for (AVBufferRef* buf : frame->buf)
            if (buf)
                for (size_t i = 0; i < buf->size; ++i)
                    buf->data[i] = static_cast<uint8_t>(random());
    }
    ~RandomPicture() { av_frame_free(&frame); }
};

struct SitingCase {
    AVChromaLocation location;
    bool left, top;
};

TEST(YuvKernels, WholePicturesOfEveryLayoutAndSitingAreTheNearestLevels)
{
    std::mt19937 random(7);
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV411P,
                                     AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUYV422,  AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12};
    const SitingCase sitings[] = {{AVCHROMA_LOC_LEFT, true, false},
                                  {AVCHROMA_LOC_CENTER, false, false},
                                  {AVCHROMA_LOC_TOPLEFT, true, true}};
    for (const YuvRowKernels* kernels : UsableYuvRowKernels()) {
        IntegerYuvConverter converter(*kernels);
        for (const AVPixelFormat format : formats) {
            for (const SitingCase& siting : sitings) {
                for (const AVColorSpace matrix : {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_BT709}) {
                    const bool full = format == AV_PIX_FMT_YUVJ420P;
                    RandomPicture p(format, 200, 6, random);
                    ASSERT_TRUE(p.frame && p.frame->data[0]);
                    p.frame->chroma_location = siting.location;
                    p.frame->colorspace = matrix;
                    const avitest::ExactRgb exact = avitest::ExactConversion(*p.frame);
                    SCOPED_TRACE(std::string(kernels->name) + ": " + exact.what);
                    const auto layout = DescribeYuv(format);
                    ASSERT_TRUE(layout && IntegerYuvConverter::Takes(*layout, 200, 6));
                    IntegerYuvMeaning meaning;
                    meaning.kr = matrix == AVCOL_SPC_BT709 ? 0.2126 : 0.299;
                    meaning.kb = matrix == AVCOL_SPC_BT709 ? 0.0722 : 0.114;
                    meaning.fullRange = full;
                    meaning.leftSited = siting.left;
                    meaning.topSited = siting.top;
                    for (const auto layoutOut : {pixels::FrameLayout::Rgb, pixels::FrameLayout::Dib}) {
                        pixels::FrameImage out(layoutOut, 200, 6);
                        converter.Convert(*p.frame, *layout, meaning, out);
                        const bool bgr = layoutOut == pixels::FrameLayout::Dib;
                        for (uint32_t yy = 0; yy < 6; ++yy) {
                            for (uint32_t x = 0; x < 200 * 3; ++x) {
                                const size_t k = yy * 600 + x;
                                const uint8_t got = out.Row(yy)[bgr ? x / 3 * 3 + 2 - x % 3 : x];
                                ASSERT_TRUE(avitest::IsNearestLevel(exact.levels[k], got, kErrorBound))
                                    << "pixel (" << x / 3 << ", " << yy << ") " << "RGB"[x % 3] << " is "
                                    << int{got} << ", exactly " << exact.levels[k];
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(YuvKernels, SizesTheSubsamplingDoesNotDivideAreLeftToTheGeneralConversion)
{
    const auto i420 = DescribeYuv(AV_PIX_FMT_YUV420P), y411 = DescribeYuv(AV_PIX_FMT_YUV411P),
               p10 = DescribeYuv(AV_PIX_FMT_YUV420P10LE), yuv410 = DescribeYuv(AV_PIX_FMT_YUV410P);
    ASSERT_TRUE(i420 && y411 && p10 && yuv410);
    EXPECT_TRUE(IntegerYuvConverter::Takes(*i420, 320, 240));
    EXPECT_FALSE(IntegerYuvConverter::Takes(*i420, 161, 240));
    EXPECT_FALSE(IntegerYuvConverter::Takes(*i420, 320, 121));
    EXPECT_FALSE(IntegerYuvConverter::Takes(*y411, 322, 240));
    EXPECT_FALSE(IntegerYuvConverter::Takes(*p10, 320, 240));
    EXPECT_FALSE(IntegerYuvConverter::Takes(*yuv410, 320, 240));
}

}  // namespace
