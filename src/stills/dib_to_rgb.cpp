#include "stills/dib_to_rgb.h"

#include "pixels/frame_layout.h"
#include "pixels/red_blue_swap.h"

void DibToRgbRows(const uint8_t* bits, uint32_t width, uint32_t height, uint32_t firstRow,
                  uint32_t rows, uint8_t* out)
{
    const size_t stride = pixels::DibStride(width);
    const size_t outRow = size_t{width} * 3u;
    for (uint32_t r = firstRow; r < firstRow + rows; ++r) {
        // Picture row r (top first) is source row height - 1 - r (the source is bottom-up).
        const uint8_t* src = bits + size_t{height - 1 - r} * stride;
        pixels::SwapRedBlueRow(src, out, width, r + 1 < height ? src - stride : src);
        out += outRow;
    }
}
