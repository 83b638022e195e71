// The window's picture options, its every-Nth-frame step and the still file's format, kept in
// the per-user settings (section "Picture" beside the agreement marker), so that they hold from
// one run to the next.
#pragma once

#include <cstdint>

#include "media/picture_options.h"
#include "stills/still_format.h"

struct PictureSettings {
    media::PictureOptions options;
    uint32_t every = 1;  // Start Conversion writes every `every`-th frame of the range
    // The format stills are written in (its JPEG quality kept whatever the format); never one
    // that takes no 16 bits with options.depth 16 or options.hdr Keep.
    stills::StillSettings still;

    bool operator==(const PictureSettings&) const = default;
};

// The stored settings; a value that is missing or out of its range reads as its default, and
// 16 bits with a format that takes only 8 read as 8 (HDR kept as tone-mapped to SDR).
PictureSettings LoadPictureSettings();
// Stores them; false when the store could not be written.
bool SavePictureSettings(const PictureSettings& settings);
