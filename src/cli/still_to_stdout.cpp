#include "still_to_stdout.h"

#include "convert/frame_still.h"
#include "exit_status.h"
#include "frame_checks.h"
#include "stills/write_whole.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file descriptor of our own, closed when it goes.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies the whole file `from` to `to`, in pieces.
bool CopyAll(int from, int to)
{
    constexpr size_t kPiece = 512 * 1024;
    const std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(kPiece);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.get(), kPiece, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!stills::WriteWhole(to, buffer.get(), static_cast<size_t>(got)))
            return false;
        at += got;
    }
}

}  // namespace

int CheckStillOutputStream()
{
    if (::isatty(STDOUT_FILENO))
        return Fail(kExitUsage, "'-' writes the still to standard output, which is a terminal; redirect it to "
                                "a file or a pipe, or name a file");
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0)
        return Fail(kExitFailure, "standard output is closed; there is nowhere to write the still to");
    if ((flags & O_ACCMODE) == O_RDONLY)
        return Fail(kExitFailure, "standard output is open for reading only; the still cannot be written to it");
    return kExitOk;
}

bool WriteStillToStdout(uint32_t width, uint32_t height, const uint8_t* rows, pixels::FrameLayout layout,
                        const stills::StillSettings& still, const stills::StillText* text, std::string& reason)
{
    // A reader that went away shows as EPIPE from write(2), reported like any failed write.
    std::signal(SIGPIPE, SIG_IGN);

    // The still writer writes to a name; the anonymous file is named through /proc. It is not
    // a regular file's name there (a link), so the writer writes into it in place.
    const OwnedFd memory(::memfd_create("stillcutter-still", MFD_CLOEXEC));
    if (memory.get() < 0) {
        reason = "cannot make room for the still in memory: " + SystemReason();
        return false;
    }
    errno = 0;
    std::string encoderError;
    if (!WriteStillRows("/proc/self/fd/" + std::to_string(memory.get()), width, height, rows, layout, still, text,
                        &encoderError)) {
        reason = "cannot make the still in memory: " + (encoderError.empty() ? SystemReason() : encoderError);
        return false;
    }
    errno = 0;
    if (!CopyAll(memory.get(), STDOUT_FILENO)) {
        reason = "cannot write the still to standard output: " + SystemReason();
        return false;
    }
    // close(2) reports the errors that a file system delays (network file systems, quotas).
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
        reason = "cannot write the still to standard output: " + SystemReason();
        return false;
    }
    return true;
}
