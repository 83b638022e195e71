// Ctrl-C and termination requests: the conversion finishes the frame in hand and stops; an
// open's pass over the file stops at once.
#pragma once

#include <atomic>

// Installs the handlers for SIGINT and SIGTERM (and ignores SIGXFSZ, so that a file-size
// limit surfaces as a failed write, not as the end of the process). A command installs them
// before it opens its file; no stop is asked for then.
void InstallInterruptHandlers();

// The signal that asked the run to stop, or 0.
int InterruptSignal();
// True once a stop was asked for: what an open's control reads (media::OpenControl::cancel).
const std::atomic<bool>& InterruptRequested();
