// The text of a JPEG still as an EXIF block (an APP1 segment). Plain C++.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <vector>

namespace stills {

// The whole APP1 segment (marker, length, "Exif\0\0", a little-endian TIFF header and IFD0)
// holding ImageDescription and Software for the members of `text` that are not empty, as ASCII
// fields of the text's UTF-8 bytes. A segment holds at most 65,533 bytes: a description too
// long for it is cut at the last whole UTF-8 character that fits. Empty for an empty text.
std::vector<uint8_t> ExifSegment(const StillText& text);

}  // namespace stills
