#include "mainwnd/preview_picture.h"

#include <climits>

#include "mainwnd/preview_placement.h"
#include "media/colour/picture_scaler.h"

QImage ComposeFrame(const uint8_t* rows, uint32_t width, uint32_t height,
                    pixels::FrameLayout layout)
{
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX / 3) || height > uint32_t(INT_MAX))
        return {};
    if (layout == pixels::FrameLayout::Rgb) {
        const QImage view(rows, int(width), int(height), qsizetype(3) * width,
                          QImage::Format_RGB888);
        return view.copy();
    }
    const QImage view(rows, int(width), int(height), qsizetype(pixels::DibStride(width)),
                      QImage::Format_BGR888);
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
    if (size == QSize(int(width), int(height)))
        return ComposeFrame(rows, width, height, layout);
    // Scaled on this thread alone (Qt's own scaling would spread it over threads of its
    // pool, which run at the normal priority and take cores from the window's thread).
    thread_local media::colour::PictureScaler scaler;
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull() ||
        !scaler.Scale(rows, layout, width, height, picture.bits(), size_t(picture.bytesPerLine()),
                      uint32_t(size.width()), uint32_t(size.height())))
        return {};
    return picture;
}
