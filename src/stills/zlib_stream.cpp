#include "stills/zlib_stream.h"

#include <libdeflate.h>

#include <array>
#include <memory>

namespace stills {

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

constexpr int kMaxLevel = 12;

libdeflate_compressor* CompressorFor(int level)
{
    thread_local std::array<Compressor, kMaxLevel + 1> compressors;
    Compressor& c = compressors[static_cast<size_t>(level)];
    if (!c)
        c.reset(libdeflate_alloc_compressor(level));
    return c.get();
}

}  // namespace

std::span<const uint8_t> CompressZlib(std::span<const uint8_t> data, int level, ScratchBuffer& into)
{
    if (level < 1 || level > kMaxLevel)
        return {};
    libdeflate_compressor* compressor = CompressorFor(level);
    if (!compressor)
        return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
    uint8_t* out = into.Reserve(bound);
    if (!out)
        return {};
    // Within the bound the stream always fits: 0 would mean it did not.
    const size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out, bound);
    return {out, size};
}

}  // namespace stills
