#include "media/colour/hdr_row_kernel.h"

namespace media::colour {

std::vector<HdrRow8Kernel> UsableHdrRow8Kernels()
{
    std::vector<HdrRow8Kernel> usable;
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        usable.push_back(&HdrRow8Avx2);
    if (__builtin_cpu_supports("avx512f"))
        usable.push_back(&HdrRow8Avx512);
#endif
    return usable;
}

HdrRow8Kernel BestHdrRow8Kernel()
{
    static const HdrRow8Kernel best = [] {
        const std::vector<HdrRow8Kernel> usable = UsableHdrRow8Kernels();
        return usable.empty() ? nullptr : usable.back();
    }();
    return best;
}

}  // namespace media::colour
