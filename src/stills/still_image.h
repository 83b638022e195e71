// The pixels of one still as the encoders take them, and the text a still may carry. Plain C++.
#pragma once

#include "stills/still_colour.h"

#include <cstdint>
#include <string>

namespace stills {

// Rows top row first, no padding between them: R,G,B of 8 bits (3 x width bytes a row), or of
// 16 bits little-endian (6 x width bytes a row) when bitsPerSample is 16.
struct StillImage {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* rows = nullptr;
    int bitsPerSample = 8;
    // How the samples are to be read; described only for a 16-bit still (a kept HDR stream's).
    StillColour colour{};

    size_t RowBytes() const { return size_t{width} * 3u * static_cast<size_t>(bitsPerSample / 8); }
};

// Text written into a still: a description (where it came from) and the program that wrote it.
// An empty member is not written.
struct StillText {
    std::string description;
    std::string software;

    bool Empty() const { return description.empty() && software.empty(); }
};

}  // namespace stills
