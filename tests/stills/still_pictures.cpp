/*
 * Builds the same test pictures on every run and reads back what outside tools decode from an
 * encoded still. MakePicture visits rows, columns and the three channels in order, taking each
 * sample from BandSample or SceneSample, both of which get their noise from Hash. WriteBytes puts
 * an encoded still on disk, ReadPixels has ImageMagick's convert decode it to raw RGB in a file
 * beside it, and Psnr compares 8-bit results against the original rows.
 */
#include "still_pictures.h"

#include "support/fixtures.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace stilltest {

namespace {

// A fixed pseudo-random value of (a, b, c): the same picture on every run.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    // Unsigned multiplication wraps modulo 2^32, so the mixing is well defined for any inputs, and
    // each shift-xor folds high bits into the low ones before the next multiply.
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

uint32_t BandSample(uint32_t x, uint32_t y, uint32_t c, uint32_t height, uint32_t max)
{
    const uint32_t shift = max == 0xFFFF ? 8 : 0;  // 16 bits: the same shapes, 256 times finer
    // Splits the height into five bands: with height 17, rows 0 to 3 give 0, rows 4 to 6 give 1
    // (6*5/17 = 1) and row 7 gives 2. height is never 0 here, since MakePicture calls this only
    // inside y < height.
    switch (y * 5 / height) {
    case 0:  // columns
        return Hash(x, 1, c) & max;
    case 1:  // rows
        return Hash(2, y, c) & max;
    case 2:  // a plane, wrapping round
        // At 16 bits the slope moves into the high byte and x*7 fills the low one, so both bytes
        // vary; at 8 bits the added mask is 0. The & max makes the plane wrap: at 8 bits, x=50,
        // y=30, c=0 gives 300, which becomes 44.
        return (((x * 3 + y * 5 + c * 40) << shift) + (x * 7 & ((1u << shift) - 1))) & max;
    case 3: {  // 0, 1 or the maximum
        const uint32_t pick = Hash(x, y, c + 3) % 3;
        return pick == 0 ? 0 : pick == 1 ? 1 : max;
    }
    default: {  // a checkerboard under grain
        const uint32_t cell = ((x / 4 + y / 4) & 1) != 0 ? 200 : 40;
        // The largest sum is 210 plus 15 of grain, or 225, at 8 bits, and (210<<8)+4095 at 16
        // bits, so no & max is needed.
        return ((cell + c * 5) << shift) + (Hash(x, y, c) & ((16u << shift) - 1));
    }
    }
}

uint32_t SceneSample(uint32_t x, uint32_t y, uint32_t c, uint32_t width, uint32_t height)
{
    const bool inBox = x >= width / 4 && x < width * 3 / 4 && y >= height / 4 && y < height * 3 / 4;
    if (inBox)
        return c == 0 ? 210 : c == 1 ? 180 : 60;
    const uint32_t grain = Hash(x, y, c) % 7;  // 0 to 6
    const uint32_t base = c == 0   ? 40 + 150 * x / width
                          : c == 1 ? 60 + 120 * y / height
                                   : 90 + 100 * (x + y) / (width + height);
    // base is at least 40 and grain - 3 runs from -3 to 3, so the unsigned result never wraps
    // below zero and stays at most 192.
    return base + grain - 3;
}

}  // namespace

std::vector<uint8_t> MakePicture(Content content, uint32_t width, uint32_t height, int bitsPerSample)
{
    const size_t bytes = static_cast<size_t>(bitsPerSample / 8);
    const uint32_t max = bitsPerSample == 16 ? 0xFFFF : 0xFF;
    std::vector<uint8_t> rows(size_t{width} * height * 3 * bytes);
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t v = content == Content::Bands ? BandSample(x, y, c, height, max)
                                                             : SceneSample(x, y, c, width, height);
                // Samples go R, G, B for each pixel, with the low byte first when there are two,
                // which is the little-endian order StillImage takes.
                rows[at++] = static_cast<uint8_t>(v);
                if (bytes == 2)
                    rows[at++] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    return rows;
}

stills::StillImage ImageOf(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int bitsPerSample)
{
    return {width, height, rows.data(), bitsPerSample};
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write reports a failed open or write as false, and trunc drops
    // any longer old contents.
    return static_cast<bool>(out);
}

std::string ReadPixels(const std::string& path, int bitsPerSample, std::string& log)
{
    const std::string raw = path + ".rgb";
    const std::string depth = std::to_string(bitsPerSample);
    // A nonzero exit from convert gives the empty string, and convert's output is left in log
    // either way.
    if (fixtures::Run("convert '" + path + "' -depth " + depth + " -endian LSB 'rgb:" + raw + "'", &log) != 0)
        return {};
    return fixtures::ReadFile(raw);
}

double Psnr(const std::vector<uint8_t>& original, const std::string& decoded)
{
    if (original.size() != decoded.size() || original.empty())
        return 0;
    double squares = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        // decoded's chars are taken as unsigned bytes, so a byte of 200 is not read as -56.
        const double d = static_cast<double>(original[i]) - static_cast<uint8_t>(decoded[i]);
        squares += d * d;
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    // For example, with three samples and one off by 1, this gives 10*log10(255²*3/1), about 52.9
    // dB.
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(original.size()) / squares);
}

}  // namespace stilltest
