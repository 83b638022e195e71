#include "stills/still_write_call.h"

#include <sys/uio.h>

namespace stills {

long StillWritev(int fd, const struct iovec* pieces, int count)
{
    return static_cast<long>(::writev(fd, pieces, count));
}

}  // namespace stills
