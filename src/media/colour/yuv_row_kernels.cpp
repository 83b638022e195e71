/*
 * Builds the list of row-kernel versions this processor can run by probing x86 features at run
 * time, and takes the last one on that list as the fastest.
 */
#include "media/colour/yuv_row_kernels.h"

namespace media::colour {

std::vector<const YuvRowKernels*> UsableYuvRowKernels()
{
    // The plain version goes in unconditionally, and the vector versions follow from narrowest to
    // widest, so the last entry is the widest the processor supports.
    std::vector<const YuvRowKernels*> usable{&kPlainYuvRowKernels};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("sse4.1"))
        usable.push_back(&kSse41YuvRowKernels);
    if (__builtin_cpu_supports("avx2"))
        usable.push_back(&kAvx2YuvRowKernels);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        usable.push_back(&kAvx512YuvRowKernels);
#endif
    return usable;
}

const YuvRowKernels& BestYuvRowKernels()
{
    // A function-local static, so the list is built and the processor probed only once, on the
    // first call.
    static const YuvRowKernels& best = *UsableYuvRowKernels().back();
    return best;
}

}  // namespace media::colour
