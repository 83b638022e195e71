// The JPEG writer: baseline JPEG of 8-bit RGB through libjpeg-turbo's TurboJPEG, the still's
// text in an EXIF block. Plain C++.
#pragma once

#include "stills/still_format.h"
#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stills {

// Encodes `image` as a JPEG into `out` (replaced) at `quality` (1 to 100) with chroma whole
// (4:4:4) or halved both ways (4:2:0), with the accurate integer DCT (see jpeg_still.cpp); the
// members of `text` that are not empty go into an EXIF block (ExifSegment) right after the
// JFIF segment. False with `error` set for 16-bit samples (JPEG holds 8 bits a sample), a
// picture wider or taller than 65,535 pixels or without pixels, a quality out of range, or
// when the encoder fails.
bool EncodeJpeg(const StillImage& image, int quality, ChromaSampling chroma, const StillText* text,
                std::vector<uint8_t>& out, std::string& error);

}  // namespace stills
