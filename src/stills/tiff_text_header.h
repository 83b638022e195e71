// The header of an uncompressed TIFF still that carries text: the fixed header's tags
// (write_tiff.h) with the still's description and software, longer than its 256 bytes. The
// pixel rows follow it unchanged. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace stills {

// The header of an uncompressed RGB TIFF of width x height pixels at `bitsPerSample` (8 or
// 16), its one strip starting right after it: the file is this header and then the rows, top
// row first, as WriteTiffRgb and WriteTiffRgb48 write them. Its directory holds the fixed
// header's tags and ImageDescription (270) from `text.description` when not empty, and
// Software (305) from `text.software`, "Stillcutter" when that is empty. Its size is a
// multiple of 256: an empty text gives the fixed 256-byte header byte for byte. `icc`, when
// not empty, goes in as InterColorProfile (34675). For a picture the uncompressed TIFF can hold
// (KnownStillSize has a size for it).
std::vector<uint8_t> UncompressedTiffHeader(uint32_t width, uint32_t height, int bitsPerSample,
                                            const StillText& text, std::span<const uint8_t> icc = {});

}  // namespace stills
