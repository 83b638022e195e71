// What a decoded picture says of its fields, read and written the same way for FFmpeg 5.1
// (interlaced_frame, top_field_first) and for the flags word of later versions.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace media::picture {

bool FlaggedInterlaced(const AVFrame& picture);
bool FlaggedTopFieldFirst(const AVFrame& picture);
void SetFieldFlags(AVFrame& picture, bool interlaced, bool topFieldFirst);

}  // namespace media::picture
