// The MPEG program stream kind of file (.mpg, .mpeg, .vob, .mod, .tod): how its content is
// recognised, and its opening step, which finds the first video stream's PES packets and
// indexes its pictures with one pass over the file.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::ps {

// Whether a file begins as a program stream does: a pack header (MPEG-1 or MPEG-2).
bool LooksLikeProgramStream(std::span<const uint8_t> head);

// Opens the first video stream of the program stream at `path`. Null, with `error` set, when
// it cannot.
std::unique_ptr<OpenedVideo> OpenProgramStream(const std::string& path, const OpenControl& control,
                                               std::string& error);

}  // namespace media::ps
