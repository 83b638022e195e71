// The run-length zlib stream: whatever the bytes, libdeflate's decompressor (an independent
// inflater) gives them back exactly, across block boundaries, with runs of every length.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "stills/run_deflate.h"

namespace {

std::vector<uint8_t> Inflated(std::span<const uint8_t> stream, size_t size)
{
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::vector<uint8_t> back(size + 1);
    size_t got = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), back.data(), back.size(), &got);
    libdeflate_free_decompressor(inflater);
    EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
    back.resize(result == LIBDEFLATE_SUCCESS ? got : 0);
    return back;
}

TEST(RunDeflate, EveryInputComesBackExactly)
{
    std::mt19937 random(7);
    const auto noise = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v)
            b = static_cast<uint8_t>(random());
        return v;
    };
    // Runs of every length from 1 to 600 (past the longest match, 258), of changing bytes.
    std::vector<uint8_t> runs;
    for (size_t length = 1; length <= 600; ++length)
        runs.insert(runs.end(), length, static_cast<uint8_t>(length * 37));
    // Filtered-looking rows: mostly zeros with noise, across several 256 KB blocks.
    std::vector<uint8_t> rows(1 << 20);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = random() % 5 == 0 ? static_cast<uint8_t>(random()) : 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {42}},
        {"two equal bytes", {9, 9}},
        {"one long run", std::vector<uint8_t>(700000, 0xAB)},
        {"runs of every length", runs},
        {"noise, several blocks", noise(600000)},
        {"filtered-looking rows", rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stills::ScratchBuffer buffer;
        const std::span<const uint8_t> stream = stills::CompressRuns(c.bytes, buffer);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(Inflated(stream, c.bytes.size()), c.bytes);
    }
    // Runs pack: a long run takes a few bytes a 258.
    stills::ScratchBuffer buffer;
    EXPECT_LT(stills::CompressRuns(std::vector<uint8_t>(700000, 0xAB), buffer).size(), 2000u);
}

}  // namespace
