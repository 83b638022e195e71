/*
 * Builds a small picture from a decoded frame. The planes are averaged into m_cells, one buffer
 * per component, and converted in place to R'G'B' of 0 ... 1 by the picture's kind, matrix and
 * range, with luma written to the output as it goes. A last pass clamps the values, scales luma to
 * 0 ... 255, takes hue, saturation and value, and sums value into brightness. The buffers persist
 * between calls, so later frames reuse their storage.
 */
#include "media/analysis/small_picture.h"

#include "media/analysis/cell_average.h"

extern "C" {
#include <libavutil/csp.h>
}

#include <algorithm>
#include <cmath>

namespace media::analysis {

namespace {

struct Rgb {
    float r, g, b;
};

// Turns a component's value into 0 ... 1 (luma, R, G, B) or -0.5 ... 0.5 (Cb, Cr).
struct Levels {
    float offset = 0;
    float scale = 1;
    float Of(float v) const { return (v - offset) * scale; }
};

Levels LumaLevels(const ComponentPlane& p, bool fullRange)
{
    // unit is one 8-bit level at this depth: 4 at 10 bits, which puts limited-range black at 64
    // and gives a luma span of 876.
    const float unit = static_cast<float>(1 << (p.depth - std::min(p.depth, 8)));
    if (fullRange || p.depth < 8)
        return {0.0f, 1.0f / static_cast<float>(p.Max())};
    return {16.0f * unit, 1.0f / (219.0f * unit)};
}

Levels ChromaLevels(const ComponentPlane& p, bool fullRange)
{
    const float unit = static_cast<float>(1 << (p.depth - std::min(p.depth, 8)));
    // Chroma is centred on half the code range, 128 at 8 bits and 512 at 10, and limited range
    // spans 224 levels.
    const float middle = static_cast<float>(1 << (p.depth - 1));
    if (fullRange || p.depth < 8)
        return {middle, 1.0f / static_cast<float>(p.Max())};
    return {middle, 1.0f / (224.0f * unit)};
}

struct LumaWeights {
    float kr, kg, kb;
};

LumaWeights WeightsOf(AVColorSpace matrix)
{
    const AVLumaCoefficients* k = av_csp_luma_coeffs_from_avcsp(matrix);
    if (!k)
        return {0.2126f, 0.7152f, 0.0722f};
    return {static_cast<float>(av_q2d(k->cr)), static_cast<float>(av_q2d(k->cg)), static_cast<float>(av_q2d(k->cb))};
}

inline float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Hue, saturation and value of one cell.
// Hue, saturation and value of one cell, written with selects rather than branches so that the
// loop over the cells becomes vector code.
inline void ToHsv(Rgb c, float& h, float& s, float& v)
{
    const float hi = std::max(c.r, std::max(c.g, c.b));
    const float lo = std::min(c.r, std::min(c.g, c.b));
    const float chroma = hi - lo;
    v = hi;
    s = hi > 0.0f ? chroma / std::max(hi, 1e-6f) : 0.0f;
    const float inverse = chroma > 0.0f ? 1.0f / std::max(chroma, 1e-6f) : 0.0f;
    // Hue in sixths of a turn, measured from the largest channel: red starts at 0, green at 2,
    // blue at 4. Negative values wrap by adding 6.
    float sixths = hi == c.r ? (c.g - c.b) * inverse : hi == c.g ? (c.b - c.r) * inverse + 2.0f : (c.r - c.g) * inverse + 4.0f;
    sixths = sixths < 0.0f ? sixths + 6.0f : sixths;
    h = chroma > 0.0f ? sixths * (1.0f / 6.0f) : 0.0f;
}

}  // namespace

SmallSize SmallPictureSize(int width, int height)
{
    const double cells = static_cast<double>(width) * height;
    if (cells <= kSmallPictureCells)
        return {std::max(width, 1), std::max(height, 1)};
    // Both sides are divided by one factor to keep the proportions: 1920 x 1080 is 225 times the
    // cap of 9,216 cells, so the scale is 15 and the result 128 x 72.
    const double scale = std::sqrt(cells / kSmallPictureCells);
    const int w = std::max(1, static_cast<int>(width / scale));
    const int h = std::max(1, static_cast<int>(height / scale));
    return {w, h};
}

bool SmallPictureMaker::Make(const AVFrame& picture, SmallPicture& out, std::string& error)
{
    PicturePlanes planes;
    if (!m_reader.Read(picture, planes, error))
        return false;
    const SmallSize size = SmallPictureSize(picture.width, picture.height);
    out.width = size.width;
    out.height = size.height;
    const size_t cells = out.Cells();
    for (int c = 0; c < planes.count; ++c) {
        m_cells[c].resize(cells);
        AverageCells(planes.comp[c], size.width, size.height, m_cells[c].data(), m_sums);
    }
    out.luma.resize(cells);
    out.hue.resize(cells);
    out.saturation.resize(cells);
    out.value.resize(cells);

    // Each cell to Y' and R', G', B' of 0 ... 1, in place of its components.
    const LumaWeights k = WeightsOf(planes.matrix);
    float* c0 = m_cells[0].data();
    switch (planes.kind) {
    case ComponentKind::Yuv: {
        const Levels ly = LumaLevels(planes.comp[0], planes.fullRange);
        const Levels lcb = ChromaLevels(planes.comp[1], planes.fullRange);
        const Levels lcr = ChromaLevels(planes.comp[2], planes.fullRange);
        // These invert Y' = kr R' + kg G' + kb B' with Cb and Cr on -0.5 ... 0.5: R' comes from
        // Cr, B' from Cb, and G' from the luma equation.
        const float crToR = 2.0f * (1.0f - k.kr);
        const float cbToB = 2.0f * (1.0f - k.kb);
        float* c1 = m_cells[1].data();
        float* c2 = m_cells[2].data();
        for (size_t i = 0; i < cells; ++i) {
            const float y = ly.Of(c0[i]);
            const float cb = lcb.Of(c1[i]);
            const float cr = lcr.Of(c2[i]);
            const float r = y + crToR * cr;
            const float b = y + cbToB * cb;
            out.luma[i] = y;
            // Y' has already gone to out.luma, so the cells can be overwritten with R', G', B' in
            // place.
            c0[i] = r;
            c1[i] = (y - k.kr * r - k.kb * b) / k.kg;
            c2[i] = b;
        }
        break;
    }
    case ComponentKind::Rgb: {
        // RGB gets only the scale to 0 ... 1, with no range offset.
        const float scale = 1.0f / static_cast<float>(planes.comp[0].Max());
        for (int c = 0; c < 3; ++c)
            for (float& v : m_cells[c])
                v *= scale;
        for (size_t i = 0; i < cells; ++i)
            out.luma[i] = k.kr * c0[i] + k.kg * m_cells[1][i] + k.kb * m_cells[2][i];
        break;
    }
    case ComponentKind::Grey: {
        const Levels ly = LumaLevels(planes.comp[0], planes.fullRange);
        for (size_t i = 0; i < cells; ++i)
            out.luma[i] = ly.Of(c0[i]);
        for (int c = 0; c < 3; ++c)
            m_cells[c].assign(out.luma.begin(), out.luma.end());
        break;
    }
    }
    double valueSum = 0;
    for (size_t i = 0; i < cells; ++i) {
        // Clamping before scaling keeps values from the limited range's footroom and headroom
        // within 0 ... 255.
        out.luma[i] = Clamp01(out.luma[i]) * 255.0f;
        const Rgb rgb = {Clamp01(m_cells[0][i]), Clamp01(m_cells[1][i]), Clamp01(m_cells[2][i])};
        ToHsv(rgb, out.hue[i], out.saturation[i], out.value[i]);
        valueSum += out.value[i];
    }
    out.brightness = cells ? valueSum / static_cast<double>(cells) : 0.0;
    return true;
}

}  // namespace media::analysis
