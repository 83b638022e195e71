// The reasons behind the window's messages for a frame that cannot be read and a still that
// cannot be written: the message box keeps its fixed text, the debug log gets the decoder's
// or the system's detail. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// Frame `frame` could not be produced; `detail` is the decoder's reason (or what failed on the
// way).
void LogUnreadableFrame(uint32_t frame, const std::string& detail);

// The still `name` could not be written; `error` is errno of the failed write (0: the system
// gave no reason), `detail` what else is known (may be empty).
void LogFailedWrite(const std::string& name, int error, const std::string& detail = {});
