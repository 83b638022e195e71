#include "media/dv/dv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace media::dv {

std::unique_ptr<DvFile> DvFile::Open(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DvFile>(new DvFile(fd, static_cast<int64_t>(st.st_size)));
}

DvFile::~DvFile() { ::close(m_fd); }

bool DvFile::ReadAt(int64_t offset, std::span<uint8_t> out, size_t& got, std::string& error) const
{
    got = 0;
    while (got < out.size()) {
        const off_t at = static_cast<off_t>(offset) + static_cast<off_t>(got);
        const ssize_t n = ::pread(m_fd, out.data() + got, out.size() - got, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace media::dv
