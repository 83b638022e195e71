// The window's picture options and its every-Nth-frame step, kept in the per-user settings
// (section "Picture" beside the agreement marker), so that they hold from one run to the next.
#pragma once

#include <cstdint>

#include "media/picture_options.h"

struct PictureSettings {
    media::PictureOptions options;
    uint32_t every = 1;  // Start Conversion writes every `every`-th frame of the range

    bool operator==(const PictureSettings&) const = default;
};

// The stored settings; a value that is missing or out of its range reads as its default.
PictureSettings LoadPictureSettings();
// Stores them; false when the store could not be written.
bool SavePictureSettings(const PictureSettings& settings);
