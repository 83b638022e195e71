// A DV file open for reading at any place (pread), by any number of threads at once: no whole
// file is ever read, only the frames and blocks asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace media::dv {

class DvFile {
public:
    // Null, with `error` set, when the file cannot be opened.
    static std::unique_ptr<DvFile> Open(const std::string& path, std::string& error);
    ~DvFile();
    DvFile(const DvFile&) = delete;
    DvFile& operator=(const DvFile&) = delete;

    // The file's size when it was opened.
    int64_t Size() const { return m_size; }
    // Reads `out.size()` bytes from `offset` into `out`; `got` says how many there were (fewer
    // where the file ends). False, with `error` saying why, on a read error.
    bool ReadAt(int64_t offset, std::span<uint8_t> out, size_t& got, std::string& error) const;

private:
    DvFile(int fd, int64_t size) : m_fd(fd), m_size(size) {}

    const int m_fd;
    const int64_t m_size;
};

}  // namespace media::dv
