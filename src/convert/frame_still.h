// Writing a fetched frame as a still, for every path that writes one (the window's save, a
// batch of either program): the rate check, the name, and the writer for the layout the rows
// are in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pixels/frame_layout.h"

enum class StillOutcome {
    RateRefused,  // the rate cannot name frames (below 1, not a number, too large): no file
    Written,
    WriteFailed,
};

struct FrameStill {
    StillOutcome outcome = StillOutcome::RateRefused;
    std::string name;  // the file's name, when one was made
    int error = 0;     // WriteFailed: errno of the failed write (0: the system gave no reason)
};

// The still's name: `fileName` when it is given, else the timecode name that MakeFrameFileName
// makes from `directory`, `frame` and `fps`. A rate below 1 (or not a number) refuses both; a
// rate that cannot name frames refuses the timecode name. Nothing when refused.
std::optional<std::string> FrameStillName(const char* directory, const char* fileName,
                                          uint32_t frame, double fps);

// Writes `rows` (width x height, in `layout`) as the still `name`; false when it failed (errno
// then says why, when the system gave a reason).
bool WriteStillRows(const std::string& name, uint32_t width, uint32_t height,
                    const uint8_t* rows, pixels::FrameLayout layout);

// Both: names frame `frame` and writes it.
FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           pixels::FrameLayout layout);
