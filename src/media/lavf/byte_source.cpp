#include "media/lavf/byte_source.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media::lavf {

bool MemoryBytes::ReadAt(uint64_t offset, void* out, size_t n) const
{
    if (offset > m_bytes.size() || n > m_bytes.size() - offset)
        return false;
    if (n)
        std::memcpy(out, m_bytes.data() + offset, n);
    return true;
}

namespace {

class FileBytes final : public ByteSource {
public:
    FileBytes(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileBytes() override { ::close(m_fd); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    uint64_t Size() const override { return m_size; }

    bool ReadAt(uint64_t offset, void* out, size_t n) const override
    {
        if (offset > m_size || n > m_size - offset)
            return false;
        auto* to = static_cast<char*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, to, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            to += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    // Reading ahead would bring in the pictures between the headers.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return std::make_unique<FileBytes>(fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace media::lavf
