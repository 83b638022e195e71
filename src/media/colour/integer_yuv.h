// The exact conversion of the 8-bit YUV pictures that make up nearly every AVI (4:2:0, 4:2:2,
// 4:1:1 and 4:4:4, planar, semi-planar or packed; BT.601 or BT.709; limited or full range;
// chroma left, centred or top-left) in 16-bit integers (yuv_fixed_point.h), a row at a time:
// chroma blended from its two nearest rows, widened to one value a pixel, and the matrix, which
// writes each pixel's three bytes straight into the image. Every value is within one
// level of the exact conversion, and the nearest level wherever the exact value is not within
// kErrorBound of halfway between two.
#pragma once

#include "media/colour/yuv_fixed_point.h"
#include "media/colour/yuv_layout.h"
#include "media/colour/yuv_row_kernels.h"
#include "pixels/frame_image.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace media::colour {

// What a picture's samples mean, for the integer conversion.
struct IntegerYuvMeaning {
    double kr = 0.299, kb = 0.114;  // the matrix's luma weights of red and blue
    bool fullRange = false;
    bool leftSited = true;   // chroma at the first luma sample of its group, else in the middle
    bool topSited = false;   // chroma at the top luma row of its group, else between its rows
};

class IntegerYuvConverter {
public:
    explicit IntegerYuvConverter(const YuvRowKernels& kernels = BestYuvRowKernels()) : m_kernels(kernels) {}

    // Whether pictures of `layout` and this size are converted here: 8-bit samples, chroma
    // subsampled by 1, 2 or 4 across and 1 or 2 down, a size the subsampling divides.
    static bool Takes(const YuvLayout& layout, int width, int height);

    // Converts `frame` (of a layout and size that Takes) into `out`, in `out`'s layout; a
    // picture of another size than `out` is placed at its top-left corner, cropped or padded
    // with black.
    void Convert(const AVFrame& frame, const YuvLayout& layout, const IntegerYuvMeaning& meaning, pixels::FrameImage& out);

private:
    // Row `row` of component `c` (a chroma row for Cb and Cr): the picture's own bytes where the
    // component has a plane of its own, else read into `buffer`.
    const uint8_t* Samples(const AVFrame& frame, const YuvLayout& layout, int c, int row, int count,
                           std::vector<uint8_t>& buffer) const;

    const YuvRowKernels& m_kernels;
    std::vector<uint8_t> m_luma, m_chroma[2][2];  // rows read from packed and semi-planar pictures
    std::vector<int16_t> m_blended[2];           // a blended chroma row, an edge sample either side
    std::vector<int16_t> m_widened[2];           // centred chroma, a value a pixel
    std::vector<uint8_t> m_pixels;               // a row of a picture wider than the image
};

}  // namespace media::colour
