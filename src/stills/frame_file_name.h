// Frame file naming: directory/HH,MM,SS,FF.tif from the frame's timecode, in 7-bit fixed-point
// arithmetic on the frame rate, and the timecode text alone for the name patterns. Plain C++.
#pragma once

#include <cstdint>
#include <string>

// True when `fps` can name frames: at least 1 frame a second and a fixed-point rate
// (fps x 128) that fits 32 bits; false for NaN and infinity.
bool IsNamingRate(double fps);

// The timecode of frame `frame`, "HH,MM,SS,FF" (two digits a field at least): the name
// MakeFrameFileName gives it without the directory and the extension. The caller makes sure
// IsNamingRate(fps) holds. The hours field is not wrapped.
std::string FrameTimecode(uint32_t frame, double fps);

// The timecode of a frame of a variable-rate stream, as MakeTimedFrameFileName names it
// without the directory and the extension.
std::string TimedFrameTimecode(uint64_t second, uint32_t withinSecond);

// The name of frame `frame` in `directory` (used unchanged, then "/"). The caller makes sure
// IsNamingRate(fps) holds. The hours field is not wrapped.
std::string MakeFrameFileName(const std::string& directory, uint32_t frame, double fps);

// The name of a frame of a variable-rate stream in `directory`: HH,MM,SS from `second`, the
// whole second of its presentation time counted from the first frame's, and FF from
// `withinSecond`, how many frames of that second come before it (two digits at least, more
// past 99). The names of a stream's frames are then unique and sort in display order.
std::string MakeTimedFrameFileName(const std::string& directory, uint64_t second, uint32_t withinSecond);
