// Reading a file front to back in large blocks, with a look at the next bytes as one piece:
// what a pass over a whole file and a walk from a unit on need. The kernel is told that the
// reads are sequential, so that it reads ahead. A file may be made of parts, read as one
// after the other (a DVD title set's VOB files): positions count through them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

namespace media::es {

class FileReader {
public:
    // Null, with `error` set, when the file cannot be opened.
    static std::unique_ptr<FileReader> Open(const std::string& path, std::string& error);
    // The parts `paths` (at least one) read as one file.
    static std::unique_ptr<FileReader> Open(const std::vector<std::string>& paths, std::string& error);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int64_t Size() const { return m_size; }
    int64_t Position() const { return m_pos; }
    void Seek(int64_t pos);
    // The `n` bytes at the position (n at most kMaxLook), or fewer at the end of the file; null
    // (with `error` set) on a read error. Valid until the next call.
    const uint8_t* Look(size_t n, size_t& got, std::string& error);
    void Advance(size_t n) { m_pos += static_cast<int64_t>(n); }

    static constexpr size_t kMaxLook = 128 * 1024;

private:
    FileReader() = default;
    // Reads up to `n` bytes at `at` from the part that holds it; 0 at the end, -1 on an error.
    ssize_t ReadAt(uint8_t* out, size_t n, int64_t at);

    struct Part {
        int fd = -1;
        int64_t start = 0;  // where it begins among the parts
        int64_t size = 0;
    };
    std::vector<Part> m_parts;
    int64_t m_size = 0;
    int64_t m_pos = 0;
    // Large enough for a block and a look past it, or for the whole of a smaller file; its
    // bytes are not cleared first (every byte handed out was read).
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    int64_t m_bufferAt = 0;    // the file position of m_buffer[0]
    size_t m_bufferSize = 0;   // bytes valid in m_buffer
};

}  // namespace media::es
