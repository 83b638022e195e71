// The window's picture options, which frames Start Conversion writes and the still file's
// format, kept in the per-user settings (section "Picture" beside the agreement marker), so that
// they hold from one run to the next.
#pragma once

#include <cstdint>

#include "convert/run_frames.h"
#include "media/picture_options.h"
#include "stills/still_format.h"

struct PictureSettings {
    media::PictureOptions options;
    // Which frames of the range Start Conversion writes, and the N of its every Nth or sharpest
    // of every N frames.
    RunFrames frames;
    // The format stills are written in (its JPEG quality kept whatever the format); never one
    // that takes no 16 bits with options.depth 16 or options.hdr Keep.
    stills::StillSettings still;

    bool operator==(const PictureSettings&) const = default;
};

// The stored settings; a value that is missing or out of its range reads as its default, and
// 16 bits with a format that takes only 8 read as 8 (HDR kept as tone-mapped to SDR). Settings
// stored before the frame choice was kept ("Frames") read as every Nth frame when their step
// ("Every") is above 1, else as every frame.
PictureSettings LoadPictureSettings();
// Stores them; false when the store could not be written.
bool SavePictureSettings(const PictureSettings& settings);
