// The edit list of an MP4 rewritten in place: what an editor writes for a clip trimmed at its
// start, at its end, or both, which the ffmpeg command line writes only for a start.
#pragma once

#include <string>

namespace fixtures {

// `mp4`, the bytes of an MP4 with one track whose edit list has one entry (as the ffmpeg command
// line writes it), with that entry presenting `seconds` of the media from `skip` seconds after
// where it started. Empty when the file has no such boxes.
std::string RetrimEditList(std::string mp4, double skip, double seconds);

}  // namespace fixtures
