// Writing the frame in hand as a still, for ShowFrame on either thread: the rate check, the
// name, and the writer for the layout the rows are in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/avifile/avifile.h"

enum class StillOutcome {
    RateRefused,  // the rate cannot name frames (below 1, not a number, too large): no file
    Written,
    WriteFailed,
};

struct FrameStill {
    StillOutcome outcome = StillOutcome::RateRefused;
    std::string name;  // the file's name, when one was made
};

// Writes frame `frame` (its pixel rows in `layout`, width x height) under `fileName` when it
// is given, else under the timecode name that MakeFrameFileName makes from `directory`,
// `frame` and `fps`. A rate below 1 (or not a number) refuses both; a rate that cannot name
// frames refuses the timecode name.
FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           platform::FrameLayout layout);
