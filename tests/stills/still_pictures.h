// Pictures made for the still encoder tests, and what independent programs read back from an
// encoded still: ImageMagick's pixels, the PSNR of a lossy copy.
#pragma once

#include "stills/still_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stilltest {

enum class Content {
    // Bands from top to bottom that each favour one of PNG's filters: columns of random
    // colours (Up), rows of one random colour each (Sub), a plane with wrap-around edges
    // (Paeth), samples of 0, 1 or the maximum at random (None), a checkerboard of 4x4 cells
    // under grain. 8 or 16 bits, every bit used.
    Bands,
    // What a camera gives: gradients under a fine grain and a flat box with sharp edges. 8 bits.
    Scene,
};

// The rows of a width x height picture, as StillImage takes them (16 bits: little-endian).
std::vector<uint8_t> MakePicture(Content content, uint32_t width, uint32_t height, int bitsPerSample);

stills::StillImage ImageOf(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int bitsPerSample);

// Writes `bytes` to `path`; false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The pixels of the still at `path` as ImageMagick's convert decodes them: R,G,B rows of
// `bitsPerSample` (16: little-endian), or "" with convert's output in `log` when it fails.
std::string ReadPixels(const std::string& path, int bitsPerSample, std::string& log);

// The PSNR in dB of 8-bit `decoded` against `original` (infinite when they are equal); 0 when
// their sizes differ.
double Psnr(const std::vector<uint8_t>& original, const std::string& decoded);

}  // namespace stilltest
