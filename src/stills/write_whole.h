// All of a buffer written to a file descriptor with write(2): on after short writes and
// interruptions, waiting when a non-blocking descriptor (a pipe) is full. For what is not a
// still's own file (a manifest, standard output); a still's bytes go through StillSink.
// Plain C++ and POSIX.
#pragma once

#include <cstddef>

namespace stills {

// False with errno set when a write fails (EIO when one makes no progress).
bool WriteWhole(int fd, const void* data, size_t size);

}  // namespace stills
