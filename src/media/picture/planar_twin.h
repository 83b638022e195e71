// The planar form of a picture format that bwdif does not take, where moving the samples
// between the two is a lossless rearrangement: libswscale's unscaled converters copy every
// sample unchanged (packed and semi-planar YUV, packed RGB). The fourth byte of 32-bit RGB
// (alpha or padding) is not carried: the engine turns pictures into opaque RGB, and the
// rearranged picture comes back with that byte at its maximum.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace media::picture {

// The planar twin of `format`, or AV_PIX_FMT_NONE when it has none here (bwdif takes the
// format itself, or no twin holds its samples unchanged: palettes, 15- and 16-bit RGB).
AVPixelFormat PlanarTwin(AVPixelFormat format);

}  // namespace media::picture
