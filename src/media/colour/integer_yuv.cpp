#include "media/colour/integer_yuv.h"

#include <algorithm>
#include <cstring>

namespace media::colour {

bool IntegerYuvConverter::Takes(const YuvLayout& layout, int width, int height)
{
    return layout.depth == 8 && layout.bytes == 1 && !layout.packed411 && layout.log2ChromaW <= 2 &&
           layout.log2ChromaH <= 1 && width > 0 && height > 0 && width % (1 << layout.log2ChromaW) == 0 &&
           height % (1 << layout.log2ChromaH) == 0;
}

const uint8_t* IntegerYuvConverter::Samples(const AVFrame& frame, const YuvLayout& layout, int c, int row, int count,
                                            std::vector<uint8_t>& buffer) const
{
    const YuvLayout::Component& comp = layout.comp[c];
    if (comp.step == 1 && comp.shift == 0)
        return frame.data[comp.plane] + static_cast<ptrdiff_t>(frame.linesize[comp.plane]) * row + comp.offset;
    ReadSamples(frame, layout, c, row, count, buffer.data());
    return buffer.data();
}

namespace {

// Whether `layout` is packed 4:2:2 (YUY2 and its kin); if so, where luma, Cb, luma and Cr lie in
// each group of four bytes.
bool Packed422(const YuvLayout& layout, uint8_t order[4])
{
    const auto& c = layout.comp;
    if (layout.log2ChromaW != 1 || layout.log2ChromaH != 0 || c[0].plane != 0 || c[1].plane != 0 ||
        c[2].plane != 0 || c[0].step != 2 || c[1].step != 4 || c[2].step != 4)
        return false;
    order[0] = static_cast<uint8_t>(c[0].offset);
    order[1] = static_cast<uint8_t>(c[1].offset);
    order[2] = static_cast<uint8_t>(c[0].offset + 2);
    order[3] = static_cast<uint8_t>(c[2].offset);
    return true;
}

}  // namespace

void IntegerYuvConverter::Convert(const AVFrame& frame, const YuvLayout& layout, const IntegerYuvMeaning& meaning,
                                  pixels::FrameImage& out)
{
    const int width = frame.width, height = frame.height;
    const int chromaWidth = width >> layout.log2ChromaW, chromaHeight = height >> layout.log2ChromaH;
    const auto count = static_cast<size_t>(width);
    m_luma.resize(count);
    for (int c = 0; c < 2; ++c) {
        m_chroma[c][0].resize(static_cast<size_t>(chromaWidth));
        m_chroma[c][1].resize(static_cast<size_t>(chromaWidth));
        m_blended[c].resize(static_cast<size_t>(chromaWidth) + 2);
        m_widened[c].resize(count);
    }
    if (static_cast<uint32_t>(width) > out.Width())
        m_pixels.resize(3 * count);

    const YuvCoefficients k = FixedPointCoefficients(meaning.kr, meaning.kb, meaning.fullRange);
    const ChromaPhases phases = HorizontalPhases(layout.log2ChromaW, meaning.leftSited);
    const int rows = std::min(height, static_cast<int>(out.Height()));
    const auto columns = static_cast<size_t>(std::min(width, static_cast<int>(out.Width())));
    if (rows < static_cast<int>(out.Height()) || columns < out.Width())
        out.Clear();  // what the picture does not cover is black
    const bool bgr = out.Layout() == pixels::FrameLayout::Dib;
    uint8_t order[4];
    const bool packed = Packed422(layout, order);
    for (int y = 0; y < rows; ++y) {
        if (packed)  // the row's samples apart, at once
            m_kernels.unpack(frame.data[0] + static_cast<ptrdiff_t>(frame.linesize[0]) * y, width, order,
                             m_luma.data(), m_chroma[0][0].data(), m_chroma[1][0].data());
        const ChromaRows from = VerticalWeights(y, layout.log2ChromaH, meaning.topSited, chromaHeight);
        for (int c = 0; c < 2; ++c) {
            const uint8_t* row0 = packed ? m_chroma[c][0].data()
                                         : Samples(frame, layout, c + 1, from.row0, chromaWidth, m_chroma[c][0]);
            const uint8_t* row1 = from.weight1 ? Samples(frame, layout, c + 1, from.row1, chromaWidth, m_chroma[c][1]) : row0;
            int16_t* v = m_blended[c].data();
            m_kernels.blend(row0, row1, from.weight0, from.weight1, chromaWidth, v + 1);
            v[0] = v[1];  // beyond the edges, the edge samples
            v[chromaWidth + 1] = v[chromaWidth];
            if (phases.count != 2)
                m_kernels.widen(v + 1, chromaWidth, phases, m_widened[c].data());
        }
        const uint8_t* luma = packed ? m_luma.data() : Samples(frame, layout, 0, y, width, m_luma);
        uint8_t* row = out.Row(static_cast<uint32_t>(y));
        // Straight into the image, unless the image is narrower than the picture.
        uint8_t* pixels = columns == count ? row : m_pixels.data();
        if (phases.count == 2)  // widened on the way: the common 4:2:0 and 4:2:2
            m_kernels.widenMatrix2(luma, m_blended[0].data() + 1, m_blended[1].data() + 1, chromaWidth, phases, k, bgr,
                                   pixels, m_widened[0].data(), m_widened[1].data());
        else
            m_kernels.matrix(luma, m_widened[0].data(), m_widened[1].data(), k, bgr, pixels, width);
        if (pixels != row)
            std::memcpy(row, pixels, 3 * columns);
    }
    out.ClearPadding();
}

}  // namespace media::colour
