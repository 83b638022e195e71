// Linked as an object into every test program: the definition of stills::StillWritev that the
// program's own (stills/still_write_call.cpp) gives way to.
#include "support/still_write_seam.h"

#include "stills/still_write_call.h"

#include <memory>
#include <mutex>
#include <utility>

#include <sys/uio.h>

namespace {

std::mutex g_hookMutex;
std::shared_ptr<const TiffWritevHook> g_hook;

std::shared_ptr<const TiffWritevHook> CurrentHook()
{
    std::lock_guard lock(g_hookMutex);
    return g_hook;
}

void InstallHook(TiffWritevHook hook)
{
    std::shared_ptr<const TiffWritevHook> next;
    if (hook)
        next = std::make_shared<const TiffWritevHook>(std::move(hook));
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(next);
}

}  // namespace

namespace stills {

long StillWritev(int fd, const struct iovec* pieces, int count)
{
    if (const std::shared_ptr<const TiffWritevHook> hook = CurrentHook(); hook && *hook)
        return (*hook)(fd, pieces, count);
    return static_cast<long>(::writev(fd, pieces, count));
}

}  // namespace stills

void SetTiffWriteHook(TiffWriteHook hook)
{
    if (!hook) {
        InstallHook({});
        return;
    }
    // A write(2) of the first piece left: what a writev(2) that stops short writes.
    InstallHook([write = std::move(hook)](int fd, const iovec* iov, int) -> long {
        return write(fd, iov->iov_base, iov->iov_len);
    });
}

void SetTiffWritevHook(TiffWritevHook hook) { InstallHook(std::move(hook)); }
