/*
 * Turns a frame source's rows into a top-row-first QImage for the preview. Rgb48 rows are first
 * narrowed to 8-bit RGB in a scratch vector. The rows are then copied at full size (RGB), turned
 * over (bottom-first DIB), or, when PreviewPlacement gives another size, scaled by a per-thread
 * PictureScaler into an RGB32 image.
 */
#include "mainwnd/preview_picture.h"

#include <climits>

#include "mainwnd/preview_placement.h"
#include "media/colour/picture_scaler.h"
#include "pixels/sample_depth.h"

#include <vector>

namespace {

// 16-bit rows rounded to 8 bits for the screen, into `rows8` (R,G,B, top row first).
const uint8_t* Narrowed(const uint8_t* rows, uint32_t width, uint32_t height, std::vector<uint8_t>& rows8)
{
    // Three bytes a pixel with no row padding, so width x height pixels are narrowed as one long
    // row.
    rows8.resize(size_t{3} * width * height);
    pixels::NarrowRgb48Row(reinterpret_cast<const uint16_t*>(rows), rows8.data(), size_t{width} * height, false);
    return rows8.data();
}

}  // namespace

QImage ComposeFrame(const uint8_t* rows, uint32_t width, uint32_t height,
                    pixels::FrameLayout layout)
{
    // The INT_MAX / 3 bound keeps the RGB stride of 3 x width within int, which QImage's sizes
    // require.
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX / 3) || height > uint32_t(INT_MAX))
        return {};
    std::vector<uint8_t> rows8;
    if (layout == pixels::FrameLayout::Rgb48) {
        rows = Narrowed(rows, width, height, rows8);
        layout = pixels::FrameLayout::Rgb;
    }
    if (layout == pixels::FrameLayout::Rgb) {
        const QImage view(rows, int(width), int(height), qsizetype(3) * width,
                          QImage::Format_RGB888);
        // The view only wraps the caller's rows; copy gives the picture pixels of its own.
        return view.copy();
    }
    const QImage view(rows, int(width), int(height), qsizetype(pixels::DibStride(width)),
                      QImage::Format_BGR888);
    // mirrored(false, true) flips vertically, turning bottom-first DIB rows top-first in the copy
    // it makes.
    return view.mirrored(false, true);
}

QSize PreviewSize(uint32_t width, uint32_t height)
{
    return PreviewPlacement(width, height, 0).size();
}

QImage PreviewPicture(const uint8_t* rows, uint32_t width, uint32_t height,
                      pixels::FrameLayout layout)
{
    const QSize size = PreviewSize(width, height);
    // A frame that already has the box's size is composed without scaling.
    if (size == QSize(int(width), int(height)))
        return ComposeFrame(rows, width, height, layout);
    // Scaled on this thread alone (Qt's own scaling would spread it over threads of its
    // pool, which run at the normal priority and take cores from the window's thread).
    thread_local media::colour::PictureScaler scaler;
    std::vector<uint8_t> rows8;
    if (layout == pixels::FrameLayout::Rgb48) {
        rows = Narrowed(rows, width, height, rows8);
        layout = pixels::FrameLayout::Rgb;
    }
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull() ||
        !scaler.Scale(rows, layout, width, height, picture.bits(), size_t(picture.bytesPerLine()),
                      uint32_t(size.width()), uint32_t(size.height())))
        return {};
    return picture;
}
