/*
 * Allocates one frame's storage, placing the pixel rows on a 64-byte boundary with the 40-byte DIB
 * header directly before them, and fills that header for the Dib layout. Row(0) is always the top
 * row, so Dib rows are walked upward in memory. CopyPicture either narrows Rgb48 samples or swaps
 * red and blue row by row, then re-zeroes the row padding.
 */
#include "pixels/frame_image.h"

#include "pixels/red_blue_swap.h"
#include "pixels/sample_depth.h"

#include <cstring>

namespace pixels {

namespace {

// Writes v little-endian, lowest byte first, as the header's 32-bit fields need.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kAlign = 64;

}  // namespace

FrameImage::FrameImage(FrameLayout layout, uint32_t width, uint32_t height)
    : m_layout(layout), m_width(width), m_height(height),
      m_stride(layout == FrameLayout::Dib ? static_cast<uint32_t>(DibStride(width)) : width * PixelBytes(layout))
{
    const size_t header = layout == FrameLayout::Dib ? kDibHeaderSize : 0;
    const size_t rows = static_cast<size_t>(m_stride) * height;
    // Room to place the header just before a 64-byte boundary, plus slack after the last row.
    m_storage = std::make_unique<uint8_t[]>(header + rows + 2 * kAlign);
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_storage.get());
    // Rounds up so the header fits in front of an aligned row; e.g. base 1000, header 40: (1040 +
    // 63) & ~63 = 1088, so the header starts at 1048.
    const uintptr_t pixels = (base + header + kAlign - 1) & ~(uintptr_t{kAlign} - 1);
    m_pixels = m_storage.get() + (pixels - base);
    m_data = m_pixels - header;
    // A Dib's top row is its last in memory; height 0 keeps height - 1 from wrapping.
    m_top = layout == FrameLayout::Dib && height > 0 ? m_pixels + static_cast<size_t>(m_stride) * (height - 1) : m_pixels;
    if (layout != FrameLayout::Dib)
        return;
    uint8_t* h = m_data;
    Put32(h + 0, kDibHeaderSize);                   // biSize
    Put32(h + 4, width);                            // biWidth
    Put32(h + 8, height);                           // biHeight: positive, bottom-up
    h[12] = 1;                                      // biPlanes
    h[14] = 24;                                     // biBitCount
    Put32(h + 16, 0);                               // biCompression: BI_RGB
    // E.g. width 5, height 2: stride 16, so 32.
    Put32(h + 20, m_stride * height);               // biSizeImage
    // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant stay 0
}

void FrameImage::Clear() { std::memset(m_pixels, 0, static_cast<size_t>(m_stride) * m_height); }

void FrameImage::ClearPadding()
{
    // E.g. a Dib 5 wide uses 15 of 16 bytes, so one byte per row is zeroed; Rgb and Rgb48 rows
    // have no padding and return here.
    const uint32_t used = m_width * PixelBytes(m_layout);
    if (used == m_stride)
        return;
    for (uint32_t y = 0; y < m_height; ++y)
        std::memset(m_pixels + static_cast<size_t>(y) * m_stride + used, 0, m_stride - used);
}

void CopyPicture(const FrameImage& from, FrameImage& to)
{
    if (to.Layout() == FrameLayout::Rgb48)
        return;
    to.SetMarks(from.Marks());
    if (from.Layout() == FrameLayout::Rgb48) {
        const bool bgr = to.Layout() == FrameLayout::Dib;
        for (uint32_t y = 0; y < to.Height(); ++y)
            NarrowRgb48Row(reinterpret_cast<const uint16_t*>(from.Row(y)), to.Row(y), to.Width(), bgr);
        to.ClearPadding();
        return;
    }
    for (uint32_t y = 0; y < to.Height(); ++y) {
        // The row read after this one is prefetched; the last row passes itself.
        const uint8_t* next = y + 1 < to.Height() ? from.Row(y + 1) : from.Row(y);
        SwapRedBlueRow(from.Row(y), to.Row(y), to.Width(), next);
    }
    // The row writers touch only pixel bytes, so this keeps the DIB's padding zero.
    to.ClearPadding();
}

}  // namespace pixels
