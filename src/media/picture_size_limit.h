// The largest picture the program makes: one limit for every kind of file, on the stored
// picture when a file is opened and on the still as it will be written (resampled, turned, at
// its depth) when picture options are set, so that a few bytes of header never make it
// allocate gigabytes. Real video stops far below it (a 24-bit picture of about 13,000 pixels
// square).
#pragma once

#include <cstdint>
#include <string>

namespace media {

inline constexpr uint64_t kMaxPictureBytes = uint64_t{512} << 20;

// Whether a picture of `width` x `height` pixels of `bytesPerPixel` bytes fits the limit.
inline bool PictureFits(uint64_t width, uint64_t height, uint64_t bytesPerPixel)
{
    return width > 0 && height > 0 && width <= (uint64_t{1} << 31) && height <= (uint64_t{1} << 31) &&
           width * height * bytesPerPixel <= kMaxPictureBytes;
}

// Why a picture of that size is refused.
inline std::string TooLargeText(uint64_t width, uint64_t height)
{
    return "frame size " + std::to_string(width) + " x " + std::to_string(height) +
           " is larger than this program handles";
}

}  // namespace media
