// How the tests print a source's timecode when a check of one fails: HH:MM:SS:FF, ";" before
// the frames of a drop-frame count.
#pragma once

#include "media/source_timecode.h"

#include <cstdio>
#include <ostream>

namespace media {

inline void PrintTo(const SourceTimecode& t, std::ostream* os)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", t.hours, t.minutes, t.seconds, t.dropFrame ? ';' : ':',
                  t.frames);
    *os << text;
}

}  // namespace media
