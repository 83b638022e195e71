// The test programs' stand-in for the system call that writes stills (stills/still_write_call.h):
// linked into every test program in place of the program's own, it calls writev(2) unless a
// test installs a hook. One hook at a time (installing one removes the other); empty restores
// the system call.
#pragma once

#include <cstddef>
#include <functional>

struct iovec;

// Stands for write(2): handed the first unwritten piece of what would go to writev(2), which is
// what a writev that stops short would have written.
using TiffWriteHook = std::function<long(int fd, const void* data, size_t size)>;
void SetTiffWriteHook(TiffWriteHook hook);
// Stands for writev(2) itself.
using TiffWritevHook = std::function<long(int fd, const struct iovec* iov, int count)>;
void SetTiffWritevHook(TiffWritevHook hook);
