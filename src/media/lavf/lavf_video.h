// The kinds of file read through libavformat's own demuxers (MP4/QuickTime, Matroska/WebM, MXF,
// ASF/WMV): how their content is recognised, and their opening step, which turns what the
// container says of the stream into its facts.
#pragma once

#include "media/lavf/demuxer.h"
#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::lavf {

// An ISO BMFF file (MP4, QuickTime) begins with a box: a size, then one of the top-level box
// types.
bool LooksLikeIsoMedia(std::span<const uint8_t> head);
// A Matroska or WebM file begins with the EBML header's ID.
bool LooksLikeMatroska(std::span<const uint8_t> head);
// An MXF file begins with its header partition pack (its whole key: an open or closed, complete
// or incomplete header partition), after a run-in of other bytes that the head must hold as well
// (a run-in may be up to 64 KiB long; one longer than the head leaves the file unrecognised).
bool LooksLikeMxf(std::span<const uint8_t> head);
// An ASF file (.wmv, .asf) begins with the GUID of its header object.
bool LooksLikeAsf(std::span<const uint8_t> head);

// Opens the first video stream of the file at `path`, of the family `family`. Null, with `error`
// set, when it cannot.
std::unique_ptr<OpenedVideo> OpenLavfVideo(const std::string& path, Family family, const OpenControl& control,
                                           std::string& error);

}  // namespace media::lavf
