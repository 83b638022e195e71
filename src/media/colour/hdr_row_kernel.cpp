#include "media/colour/hdr_row_kernel.h"

namespace media::colour {

HdrRow8Kernel BestHdrRow8Kernel()
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        return &HdrRow8Avx2;
#endif
    return nullptr;
}

}  // namespace media::colour
