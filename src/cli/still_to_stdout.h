// frame's OUT "-": the still goes to standard output, byte for byte the file that a name would
// get, for a pipe or a redirection.
#pragma once

#include "pixels/frame_layout.h"
#include "stills/still_format.h"
#include "stills/still_image.h"

#include <cstdint>
#include <string>

// Standard output can take a still: not a terminal (TIFF data would only garble it; a usage
// error), open and open for writing. Returns kExitOk, or the exit status after printing why
// not. Called before the video is opened, so that a refusal reads and writes nothing.
int CheckStillOutputStream();

// Writes the still of `rows` (width x height, in `layout`) in the format of `still`, with `text`
// in it when given, to standard output: made by the
// still writer into an anonymous file in memory, then copied out. A write that fails (a pipe
// whose reader is gone, a full device) is a failure, not the end of the process: SIGPIPE is
// ignored from here on. Standard output is closed at the end, so that an error the system
// reports only then is caught too. False with `reason` set on any failure.
bool WriteStillToStdout(uint32_t width, uint32_t height, const uint8_t* rows, pixels::FrameLayout layout,
                        const stills::StillSettings& still, const stills::StillText* text, std::string& reason);
