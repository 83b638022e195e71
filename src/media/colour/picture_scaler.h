// Scales a frame's 24-bit pixels down to another size by area averaging, on the calling thread
// alone (the window's previews: its fetcher thread runs at a low priority, and so does every
// bit of its work).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixels/frame_layout.h"

namespace media::colour {

using pixels::FrameLayout;

class PictureScaler {
public:
    PictureScaler();
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Scales `rows` (width x height, in `layout`: a DIB's B,G,R rows bottom row first at the
    // DIB stride, or the TIFF's R,G,B rows top row first) to outWidth x outHeight pixels of
    // four bytes, B,G,R,255, top row first, outStride bytes apart. False when the sizes cannot
    // be scaled. One scaling context is kept for the last sizes and layout.
    bool Scale(const uint8_t* rows, FrameLayout layout, uint32_t width, uint32_t height,
               uint8_t* out, size_t outStride, uint32_t outWidth, uint32_t outHeight);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace media::colour
