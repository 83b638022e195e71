// The raw DV kind of file (.dv, .dif: DV frames one after another, as a camera's tape holds
// them): how its content is recognised, and its opening step, which reads the first frame's
// header and packs for the stream's facts, and each frame's own timecode from its subcode.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::dv {

// Whether a file begins as a DV frame does: with the header DIF block of its first sequence.
// No magic number: tried after the kinds that have one.
bool LooksLikeDv(std::span<const uint8_t> head);

// Opens the DV file at `path`. Null, with `error` set, when it cannot. Reads the first frame's
// control blocks only (a few kilobytes), however long the file.
std::unique_ptr<OpenedVideo> OpenDvVideo(const std::string& path, const OpenControl& control, std::string& error);

}  // namespace media::dv
