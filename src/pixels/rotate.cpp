#include "pixels/rotate.h"

#include <cstring>

namespace pixels {

void RotateClockwise(const uint8_t* srcTop, uint32_t width, uint32_t height, ptrdiff_t srcStep, uint32_t pixelBytes,
                     int quarterTurns, uint8_t* dstTop, ptrdiff_t dstStep)
{
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const size_t rowBytes = size_t{width} * pixelBytes;
    // Each source pixel (x, y) goes to (dx, dy) of the turned picture.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = srcTop + static_cast<ptrdiff_t>(y) * srcStep;
        if (turns == 0) {
            std::memcpy(dstTop + static_cast<ptrdiff_t>(y) * dstStep, row, rowBytes);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            ptrdiff_t dx = 0, dy = 0;
            switch (turns) {
            case 1:  // a quarter clockwise: the left column becomes the top row
                dx = height - 1 - y;
                dy = x;
                break;
            case 2:
                dx = width - 1 - x;
                dy = height - 1 - y;
                break;
            default:  // three quarters: the top row becomes the left column, read upwards
                dx = y;
                dy = width - 1 - x;
                break;
            }
            std::memcpy(dstTop + dy * dstStep + dx * pixelBytes, row + size_t{x} * pixelBytes, pixelBytes);
        }
    }
}

}  // namespace pixels
