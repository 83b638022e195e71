#include "stills/still_file.h"

#include "stills/still_write_call.h"
#include "stills/temporary_still.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace stills {

bool StillSink::Write(iovec* pieces, int count)
{
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return true;
        const long done = StillWritev(m_fd, pieces, count);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) {  // no progress and no error: give up rather than spin
            errno = EIO;
            return false;
        }
        for (size_t left = static_cast<size_t>(done); left > 0;) {
            const size_t step = std::min(left, pieces->iov_len);
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + step;
            pieces->iov_len -= step;
            left -= step;
            if (pieces->iov_len == 0) {
                ++pieces;
                --count;
            }
        }
    }
}

bool StillSink::Write(const void* data, size_t size)
{
    iovec piece{const_cast<void*>(data), size};
    return Write(&piece, 1);
}

namespace {

// What was opened: only a regular file is ever removed or emptied after a failure.
struct OpenedFile {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};

OpenedFile Identify(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {true, st.st_dev, st.st_ino};
}

// True when `path` itself (not a link to it) still names the opened file.
bool NamesFile(const char* path, const OpenedFile& file)
{
    struct stat st{};
    return file.regular && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == file.device && st.st_ino == file.inode;
}

// Reserves the blocks of a regular file of `fileBytes` before it is written. Writing into
// blocks reserved at once measured about a third less kernel time on ext4 than having each
// block allocated as the write reaches it. The size is kept (FALLOC_FL_KEEP_SIZE): until the
// last byte is written the file is shorter than a complete still, so a run cut off by a
// crash never leaves a file that looks complete. File systems without the call write as
// before.
void ReserveBlocks(int fd, const OpenedFile& file, uint64_t fileBytes)
{
    if (!file.regular || fileBytes == 0)
        return;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(fileBytes)) != 0) {
        // Not supported, or no space: the writes find out and report it.
    }
}

// Writes into `path` itself, created or truncated: for what is not a regular file (a device,
// a pipe, a symbolic link, which keep their names) and for a file in a folder where no new
// file can be made. On any failure removes what it wrote.
bool WriteInPlace(const char* path, uint64_t fileBytes, const std::function<bool(StillSink&)>& content)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const OpenedFile file = Identify(fd);
    ReserveBlocks(fd, file, fileBytes);
    StillSink sink(fd);
    const bool written = content(sink);
    int saved = errno;
    if (!written && file.regular && !NamesFile(path, file)) {
        // A regular file reached through a symbolic link: the link stays, the partial
        // content goes. The file held nothing of its own any more since O_TRUNC.
        if (::ftruncate(fd, 0) != 0) {
            // Nothing more to mend; the result reports the failure.
        }
    }
    // close() also reports delayed write errors (network file systems, quotas); the
    // descriptor is released whatever it returns, so it is never closed twice.
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        saved = errno;
    if (written && closed)
        return true;
    // A device (/dev/full), a pipe or a link keeps its name; the file this call created or
    // truncated is removed.
    if (NamesFile(path, file))
        ::unlink(path);
    errno = saved;
    return false;
}

}  // namespace

bool WriteStillFile(const char* path, uint64_t expectedBytes, const std::function<bool(StillSink&)>& content)
{
    struct stat old{};
    const bool exists = ::lstat(path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return WriteInPlace(path, expectedBytes, content);
    if (exists && ::access(path, W_OK) != 0)
        return false;
    const std::string folder = FolderOf(path);
    RemoveLeftoverStillsOnce(folder);
    static std::atomic<uint64_t> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryStillName(folder, counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // A folder we may not make files in, holding a file we may write: written in place.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return WriteInPlace(path, expectedBytes, content);
        return false;
    }
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        // The new file keeps the default permissions; nothing is lost.
    }
    ReserveBlocks(fd, Identify(fd), expectedBytes);
    StillSink sink(fd);
    const bool written = content(sink);
    int saved = errno;
    // close() also reports delayed write errors (network file systems, quotas).
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        saved = errno;
    if (written && closed) {
        if (::rename(temporary.c_str(), path) == 0)
            return true;
        saved = errno;
    }
    ::unlink(temporary.c_str());
    errno = saved;
    return false;
}

bool WriteStillBytes(const char* path, const uint8_t* data, size_t size)
{
    // The bytes go in pieces of half a megabyte (see write_tiff.cpp: large single writes
    // measured slower and less steady).
    constexpr size_t kPiece = 512 * 1024;
    return WriteStillFile(path, size, [&](StillSink& sink) {
        for (size_t at = 0; at < size;) {
            const size_t piece = std::min(kPiece, size - at);
            if (!sink.Write(data + at, piece))
                return false;
            at += piece;
        }
        return true;
    });
}

bool IsCompleteFile(const char* path, uint64_t size)
{
    struct stat st{};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
}

uint64_t FileSize(const char* path)
{
    struct stat st{};
    return ::stat(path, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool IsRegularFile(const char* path)
{
    struct stat st{};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace stills
