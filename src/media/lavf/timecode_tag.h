// The start timecode a file states in libavformat's "timecode" tag (an MP4's or QuickTime's
// timecode track, an MXF file's timecode component), as the source's own timecode.
#pragma once

#include "media/video_facts.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace media::lavf {

// The frames a second a timecode counts at a stream's rate `num` / `den`: the rate rounded
// (30 for 30000/1001, 25 for 25); 0 for no rate.
uint32_t TimecodeFps(int64_t num, int64_t den);

// "HH:MM:SS:FF" (a drop-frame count with ';' or '.' before the frames, as libavutil writes it)
// read as a timecode counting `fps` frames a second; nothing when the text is no such
// timecode, a field is out of range (minutes or seconds past 59, frames past fps - 1), or a
// drop-frame count is at a rate that is no multiple of 30.
std::optional<SourceTimecode> ParseTimecodeTag(std::string_view text, uint32_t fps);

}  // namespace media::lavf
