// The AVI kind of file: how its content is recognised, and its opening step, which turns the
// file's header fields into a stream's facts.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::avi {

// Whether a file begins as an AVI file does ("RIFF", a size, "AVI "; "AVIX" for the parts of an
// OpenDML file).
bool LooksLikeAvi(std::span<const uint8_t> head);

// Opens the first video stream of the AVI file at `path`. Null, with `error` set, when it cannot.
std::unique_ptr<OpenedVideo> OpenAviVideo(const std::string& path, const OpenControl& control, std::string& error);

}  // namespace media::avi
