// The layouts in which a frame's pixels are handed out, and the sizes that go with them.
// Plain C++: a leaf that the stills writer, the window and the engine all use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pixels {

// Size of the BITMAPINFOHEADER that starts every DIB handed out.
inline constexpr uint32_t kDibHeaderSize = 40;

// Bytes per row of a 24-bit DIB: 3 x width rounded up to a multiple of 4.
inline constexpr size_t DibStride(uint32_t width) { return (size_t{width} * 3u + 3u) & ~size_t{3}; }

enum class FrameLayout : uint8_t {
    Dib,  // a packed DIB: a 40-byte BITMAPINFOHEADER (biClrUsed 0), then 24-bit B,G,R rows,
          // bottom row first, DibStride(width) apart, the padding bytes of each row zero
    Rgb,  // the pixel data of a TIFF still: R,G,B rows, top row first, 3 x width bytes apart,
          // no header and no row padding
    Rgb48,  // the pixel data of a 16-bit TIFF still: R,G,B samples of 16 bits, little-endian,
            // top row first, 6 x width bytes apart, no header and no row padding
};

// How many layouts there are, every one of them, and storage with a place for each.
inline constexpr size_t kFrameLayoutCount = 3;
inline constexpr std::array<FrameLayout, kFrameLayoutCount> kFrameLayouts = {FrameLayout::Dib, FrameLayout::Rgb,
                                                                             FrameLayout::Rgb48};
constexpr size_t LayoutIndex(FrameLayout layout) { return static_cast<size_t>(layout); }

// Bytes of one pixel in a layout.
constexpr uint32_t PixelBytes(FrameLayout layout) { return layout == FrameLayout::Rgb48 ? 6u : 3u; }
// Bits of one sample.
constexpr int SampleBits(FrameLayout layout) { return layout == FrameLayout::Rgb48 ? 16 : 8; }

template <typename T>
class PerLayout {
public:
    T& operator[](FrameLayout layout) { return m_items[LayoutIndex(layout)]; }
    const T& operator[](FrameLayout layout) const { return m_items[LayoutIndex(layout)]; }
    void Fill(const T& value) { m_items.fill(value); }

private:
    std::array<T, kFrameLayoutCount> m_items{};
};

}  // namespace pixels
