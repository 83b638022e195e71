// Where a still came from, in the words both programs write into it (--provenance, the
// window's option of the same meaning): the source file's name, the frame, its presentation
// time, its timecode, the picture options and the program's version. No date, so that the same
// frame gives the same bytes however it is written. Plain C++.
#pragma once

#include <cstdint>
#include <string>

#include "media/picture_options.h"
#include "stills/still_image.h"

class StillNamer;

// "deinterlaced, square pixels, 16 bits"; empty without options.
std::string PictureOptionsWords(const media::PictureOptions& options);

// The text of frame `frame`'s still, for the stream `namer` names, opened from `source`.
stills::StillText StillOriginText(const StillNamer& namer, const std::string& source, uint32_t frame,
                                  const media::PictureOptions& options);

// The program's version, as both programs give it.
const char* ProgramVersion();
