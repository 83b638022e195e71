#include "mainwnd/preview_picture.h"

#include <climits>

#include "mainwnd/preview_placement.h"

QImage ComposeFrame(const uint8_t* rows, uint32_t width, uint32_t height,
                    platform::FrameLayout layout)
{
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX / 3) || height > uint32_t(INT_MAX))
        return {};
    if (layout == platform::FrameLayout::Rgb) {
        const QImage view(rows, int(width), int(height), qsizetype(3) * width,
                          QImage::Format_RGB888);
        return view.copy();
    }
    const QImage view(rows, int(width), int(height), qsizetype(platform::DibStride(width)),
                      QImage::Format_BGR888);
    return view.mirrored(false, true);
}

QSize PreviewSize(uint32_t width, uint32_t height)
{
    return PreviewPlacement(width, height, 0).size();
}

QImage PreviewPicture(const uint8_t* rows, uint32_t width, uint32_t height,
                      platform::FrameLayout layout)
{
    QImage frame = ComposeFrame(rows, width, height, layout);
    const QSize size = PreviewSize(width, height);
    if (frame.isNull() || frame.size() == size)
        return frame;
    // Scaling 32-bit pixels is about twice as fast as scaling 24-bit ones, and the box draws
    // them without another conversion.
    return frame.convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
