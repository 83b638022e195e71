// The uncompressed TIFF still encoded into memory: its header and its rows as they are, the
// same bytes as WriteTiffRgb and WriteTiffRgb48 write to a file. Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// Encodes `image` into `out` (replaced): UncompressedTiffHeader with `text` (an empty text
// when null: the fixed 256-byte header) and the ICC profile of `image.colour` when it is
// described, then the rows. False with `error` set for a picture
// the uncompressed TIFF cannot hold (as WriteTiffRgb refuses it: wider or taller than 65,535
// pixels, or more than 4 GiB of pixels) or when memory runs out.
bool EncodeUncompressedTiff(const StillImage& image, const StillText* text, std::vector<uint8_t>& out,
                            std::string& error);

}  // namespace stills
