// The one system call through which every still's bytes are written: writev(2). Defined in its
// own file, so that a test program can link a definition of its own in its place (to fail a
// write, or to stop one short) without a hook in the program.
#pragma once

struct iovec;

namespace stills {

long StillWritev(int fd, const struct iovec* pieces, int count);

}  // namespace stills
