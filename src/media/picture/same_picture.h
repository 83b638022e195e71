// Whether two decoded pictures hold the same samples: the same format and size and equal
// bytes in every row of every plane (rows at one address are not read).
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace media::picture {

bool SamePicture(const AVFrame& a, const AVFrame& b);

// Same format and size: one filter graph takes both.
bool SameShape(const AVFrame& a, const AVFrame& b);

}  // namespace media::picture
