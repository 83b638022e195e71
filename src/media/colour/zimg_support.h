// What every zimg graph of ours needs: the graph's handle, memory on the boundaries zimg's
// widest vector code wants, and zimg's last error as text.
#pragma once

#include <zimg.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace media::colour::zimg_support {

// zimg's widest vector code (512 bits) wants its planes and strides on 64-byte boundaries.
inline constexpr size_t kAlign = 64;
inline constexpr zimg_cpu_type_e kCpu = ZIMG_CPU_AUTO_64B;

struct GraphFree {
    void operator()(zimg_filter_graph* g) const { zimg_filter_graph_free(g); }
};
using GraphPtr = std::unique_ptr<zimg_filter_graph, GraphFree>;

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<uint8_t[], AlignedFree>;

inline size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

inline AlignedBytes AllocateAligned(size_t bytes)
{
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kAlign, RoundUp(bytes ? bytes : 1, kAlign)));
    if (!p)
        throw std::bad_alloc();
    return AlignedBytes(p);
}

inline std::string ZimgMessage()
{
    char text[512] = "";
    const zimg_error_code_e code = zimg_get_last_error(text, sizeof text);
    return text[0] ? std::string(text) : "zimg error " + std::to_string(static_cast<int>(code));
}

}  // namespace media::colour::zimg_support
