/*
 * Builds test pictures in memory: planar RGB painted pixel by pixel, a palette picture, and
 * conversions between pixel formats through libswscale with BT.601 and a range chosen from each
 * format. Each picture records its range and colour space, so code reading it treats the samples
 * as it would a decoder's output.
 */
#include "analysis_pictures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace analysispictures {

namespace {

// Whether samples of `format` run over the full range (RGB, grey, the yuvj formats).
bool FullRange(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Alpha is not counted as a colour, so grey with alpha (ya8: two components, alpha flag set)
    // counts as one and is read as full range.
    const int colours = d->nb_components - ((d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0);
    return (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || colours == 1 ||
           std::strncmp(d->name, "yuvj", 4) == 0;
}

}  // namespace

media::FramePtr Painted(int width, int height, const std::function<Rgb8(int x, int y)>& paint)
{
    media::FramePtr picture(av_frame_alloc());
    // GBRP keeps G in plane 0, B in plane 1 and R in plane 2, which is why the writes below put
    // c.g, c.b and c.r in that order.
    picture->format = AV_PIX_FMT_GBRP;
    picture->width = width;
    picture->height = height;
    // Alignment 0 lets libavutil choose the padding, so a row can be longer than width and pixels
    // are indexed through linesize.
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb8 c = paint(x, y);
            picture->data[0][y * picture->linesize[0] + x] = c.g;
            picture->data[1][y * picture->linesize[1] + x] = c.b;
            picture->data[2][y * picture->linesize[2] + x] = c.r;
        }
    picture->color_range = AVCOL_RANGE_JPEG;
    picture->colorspace = AVCOL_SPC_RGB;
    return picture;
}

media::FramePtr Converted(const AVFrame& source, AVPixelFormat format)
{
    const auto from = static_cast<AVPixelFormat>(source.format);
    // Source and target are the same size, so only the format changes, and point sampling takes no
    // neighbouring pixels.
    std::unique_ptr<SwsContext, media::Deleter<SwsContext, sws_freeContext>> sws(
        sws_getContext(source.width, source.height, from, source.width, source.height, format, SWS_POINT, nullptr,
                       nullptr, nullptr));
    EXPECT_TRUE(sws) << av_get_pix_fmt_name(from) << " to " << av_get_pix_fmt_name(format);
    if (!sws)
        return nullptr;
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // BT.601 is on both sides, so only the ranges differ: 1 means full range, 0 means video range.
    // Brightness is 0, and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws.get(), bt601, FullRange(from) ? 1 : 0, bt601, FullRange(format) ? 1 : 0, 0,
                             1 << 16, 1 << 16);
    media::FramePtr out(av_frame_alloc());
    out->format = format;
    out->width = source.width;
    out->height = source.height;
    EXPECT_GE(av_frame_get_buffer(out.get(), 0), 0);
    // sws_scale returns the number of output rows written, which should be the whole height when
    // one call converts the full picture.
    EXPECT_EQ(sws_scale(sws.get(), source.data, source.linesize, 0, source.height, out->data, out->linesize),
              source.height);
    out->color_range = FullRange(format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    out->colorspace = AVCOL_SPC_SMPTE170M;
    return out;
}

media::FramePtr PalettePicture(int width, int height)
{
    media::FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_PAL8;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>(x + 3 * y);
    for (uint32_t i = 0; i < 256; ++i) {
        // Each entry is opaque, 32-bit ARGB in native byte order: for example, i = 2 gives red 2,
        // green 253 and blue 14.
        const uint32_t argb = 0xFF000000u | (i << 16) | ((255 - i) << 8) | ((7 * i) & 255);
        std::memcpy(picture->data[1] + 4 * i, &argb, 4);
    }
    picture->color_range = AVCOL_RANGE_JPEG;
    return picture;
}

}  // namespace analysispictures
