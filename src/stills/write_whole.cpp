#include "stills/write_whole.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <unistd.h>

namespace stills {

bool WriteWhole(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, at, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                    return false;
                continue;
            }
            return false;
        }
        if (done == 0) {  // no progress and no error: give up rather than spin
            errno = EIO;
            return false;
        }
        at += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace stills
