// A still's file, whatever its format: written under a temporary name in the same folder
// (".stillcutter-PID-N.part") and renamed onto its final name once complete, so that the name
// never holds a part of a still, even when the process dies. Plain C++ and POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct iovec;

namespace stills {

// Where a still's bytes go: every write goes on after short writes and interruptions, through
// the one system call of still_write_call.h.
class StillSink {
public:
    explicit StillSink(int fd) : m_fd(fd) {}
    // Writes all of `count` pieces (`pieces` is changed on the way); false with errno set.
    bool Write(iovec* pieces, int count);
    bool Write(const void* data, size_t size);

private:
    int m_fd;
};

// Writes the file `content` makes into `sink` to `path`, replacing a file of that name. The
// first write into a folder removes the temporary files that dead runs left there. Returns
// true only when the whole file reached the file system, was closed and took its name; on any
// failure (content's false, a write, the close or the rename failing) the temporary file is
// removed, an older file of that name stays whole, and false is returned with errno set.
// What is not a regular file (a device, a pipe, a symbolic link) is written in place and never
// removed; a file we may not write is refused; a replaced file keeps its permission bits.
// `expectedBytes`, when not 0, reserves the file's blocks before the write.
bool WriteStillFile(const char* path, uint64_t expectedBytes, const std::function<bool(StillSink&)>& content);

// WriteStillFile of bytes already made.
bool WriteStillBytes(const char* path, const uint8_t* data, size_t size);

// True when `path` is a regular file of exactly `size` bytes.
bool IsCompleteFile(const char* path, uint64_t size);
// The size of the file `path` names (0 when there is none).
uint64_t FileSize(const char* path);
// True when `path` is a regular file (a still under its final name is whole: it is only ever
// renamed into place complete).
bool IsRegularFile(const char* path);

}  // namespace stills
