// YUV pictures into 24-bit pixels, exactly: the picture's own colour matrix (BT.601
// where it states none), its range (full for the JPEG formats), its chroma siting (where it
// states none: centred for full-range pictures, as JPEG has it, and left, as MPEG-2 and
// BT.601 have it, otherwise), chroma interpolated linearly between its samples at those places,
// every value rounded to the nearest 8-bit value, no dither; 9- to 16-bit samples the same way.
// Nothing but the matrix: no transfer or gamut conversion. Into the Rgb48 layout every value
// is rounded to the nearest 16-bit value instead, from samples of any depth. HDR pictures to be
// shown as SDR leave zimg as floats, and HdrToSdr makes them pixels (hdr_to_sdr.h).
//
// A picture may be resampled across on the way (to square pixels): in the same graph, luma
// with a Spline36 filter, chroma linearly as always, each value still rounded once at the end.
//
// The 8-bit pictures of the common kinds (BT.601 or BT.709, chroma left, centred or top-left,
// a size the subsampling divides) go through the integer kernels of integer_yuv.h, which stay
// within a twentieth of a level of the exact value before rounding; the rest through zimg.
//
// One zimg graph, built once per format, size and meaning, and reused. zimg writes planar rows
// into a small ring; a pack callback interleaves each finished row straight into the image, so
// no full-size planar copy is ever made. The picture's planes are read in place
// where zimg can (planar formats, aligned, of a size the subsampling divides); otherwise an
// unpack callback reads each row into a small ring (packed and semi-planar formats, other byte
// orders, odd sizes: the last column and row are repeated to fill the chroma's last sample).
#pragma once

#include "media/colour/hdr_to_sdr.h"
#include "media/colour/integer_yuv.h"
#include "media/colour/yuv_layout.h"
#include "pixels/frame_image.h"

#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace media::colour {

using pixels::FrameImage;
using pixels::FrameLayout;

class ExactYuvConverter {
public:
    // `kernels`: the integer kernels to convert with where they take the picture; none: zimg
    // for every picture (for comparison).
    explicit ExactYuvConverter(const YuvRowKernels* kernels = &BestYuvRowKernels());
    ~ExactYuvConverter();
    ExactYuvConverter(const ExactYuvConverter&) = delete;
    ExactYuvConverter& operator=(const ExactYuvConverter&) = delete;

    // Whether pictures like `frame` are converted here: YUV formats that DescribeYuv reads,
    // with a matrix that needs no transfer function (not BT.2020 constant luminance, ICtCp, or
    // a matrix derived from the primaries).
    static bool Takes(const AVFrame& frame);

    // Converts `frame` (one that Takes) into `out`, in `out`'s layout, resampled to `width`
    // pixels across when `width` is given (not 0) and differs from the picture's. A picture of
    // another size than `out` is placed at its top-left corner, cropped or padded with black.
    // False (with `error` set) when zimg cannot convert it.
    bool Convert(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width = 0);
    // ... through `toSdr` after the matrix: the picture's non-linear R', G', B' (as floats,
    // nothing rounded) into SDR pixels of `out`'s layout, rounded once there.
    bool Convert(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width, const HdrToSdr& toSdr);

private:
    struct Key {
        int format = -1;
        int width = 0, height = 0;
        int matrix = 0, range = 0, chroma = 0;
        int toWidth = 0;  // the width converted to (the picture's own but when resampled)
        int toBits = 8;   // bits a sample of the RGB values; 32: floats, for the HDR mapping
        bool operator==(const Key&) const = default;
    };
    struct Graph;

    bool Prepare(const Key& key, std::string& error);
    bool Run(const AVFrame& frame, FrameImage& out, std::string& error, uint32_t width, const HdrToSdr* toSdr);

    Key m_key;
    YuvLayout m_layout;
    std::unique_ptr<Graph> m_graph;
    IntegerYuvConverter m_integer;
    bool m_integers;
};

}  // namespace media::colour
