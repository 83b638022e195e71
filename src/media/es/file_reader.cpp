#include "media/es/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media::es {

namespace {

constexpr size_t kBlock = 1 << 20;

}  // namespace

std::unique_ptr<FileReader> FileReader::Open(const std::string& path, std::string& error)
{
    return Open(std::vector<std::string>{path}, error);
}

std::unique_ptr<FileReader> FileReader::Open(const std::vector<std::string>& paths, std::string& error)
{
    std::unique_ptr<FileReader> r(new FileReader);
    for (const std::string& path : paths) {
        Part part;
        part.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (part.fd < 0 || ::fstat(part.fd, &st) != 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            if (part.fd >= 0)
                ::close(part.fd);
            return nullptr;
        }
        ::posix_fadvise(part.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        part.start = r->m_size;
        part.size = st.st_size;
        r->m_size += st.st_size;
        r->m_parts.push_back(part);
    }
    if (r->m_parts.empty()) {
        error = "no file to read";
        return nullptr;
    }
    r->m_capacity = static_cast<size_t>(std::min<int64_t>(r->m_size, kBlock)) + kMaxLook;
    r->m_buffer = std::make_unique_for_overwrite<uint8_t[]>(r->m_capacity);
    return r;
}

FileReader::~FileReader()
{
    for (const Part& part : m_parts)
        ::close(part.fd);
}

ssize_t FileReader::ReadAt(uint8_t* out, size_t n, int64_t at)
{
    for (const Part& part : m_parts) {
        if (at >= part.start + part.size)
            continue;
        const size_t inPart = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), part.start + part.size - at));
        for (;;) {
            const ssize_t rc = ::pread(part.fd, out, inPart, at - part.start);
            if (rc < 0 && errno == EINTR)
                continue;
            return rc;
        }
    }
    return 0;
}

void FileReader::Seek(int64_t pos) { m_pos = pos; }

const uint8_t* FileReader::Look(size_t n, size_t& got, std::string& error)
{
    n = std::min(n, kMaxLook);
    const int64_t end = m_bufferAt + static_cast<int64_t>(m_bufferSize);
    if (m_pos < m_bufferAt || m_pos + static_cast<int64_t>(n) > end) {
        // Refill from the position: what is left of the buffer moves to its front.
        size_t kept = 0;
        if (m_pos >= m_bufferAt && m_pos < end) {
            kept = static_cast<size_t>(end - m_pos);
            std::memmove(m_buffer.get(), m_buffer.get() + (m_pos - m_bufferAt), kept);
        }
        m_bufferAt = m_pos;
        m_bufferSize = kept;
        while (m_bufferSize < n) {
            const int64_t at = m_bufferAt + static_cast<int64_t>(m_bufferSize);
            const size_t room = m_capacity - m_bufferSize;
            const ssize_t rc = ReadAt(m_buffer.get() + m_bufferSize, std::min(room, kBlock), at);
            if (rc < 0) {
                error = std::string("cannot read the file: ") + std::strerror(errno);
                got = 0;
                return nullptr;
            }
            if (rc == 0)
                break;
            m_bufferSize += static_cast<size_t>(rc);
        }
    }
    const int64_t avail = m_bufferAt + static_cast<int64_t>(m_bufferSize) - m_pos;
    got = static_cast<size_t>(std::clamp<int64_t>(avail, 0, static_cast<int64_t>(n)));
    return m_buffer.get() + (m_pos - m_bufferAt);
}

}  // namespace media::es
