// The MPEG transport stream kind of file (.ts, .mts, .m2ts: broadcast captures, AVCHD
// camcorders, Blu-ray): how its content is recognised, and its opening step, which finds the
// video stream in the program tables and indexes its pictures with one pass over the file.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::ts {

// Whether a file begins as a transport stream does: sync bytes 188, 192 or 204 bytes apart.
bool LooksLikeTransportStream(std::span<const uint8_t> head);

// Opens the first video stream of the transport stream at `path`. Null, with `error` set, when
// it cannot.
std::unique_ptr<OpenedVideo> OpenTransportStream(const std::string& path, const OpenControl& control,
                                                 std::string& error);

}  // namespace media::ts
