#include "media/colour/picture_scaler.h"

#include <climits>

#include "media/colour/swscale_handle.h"

namespace media::colour {

struct PictureScaler::Impl {
    SwsContextPtr sws;
};

PictureScaler::PictureScaler() : m_impl(std::make_unique<Impl>()) {}

PictureScaler::~PictureScaler() = default;

bool PictureScaler::Scale(const uint8_t* rows, FrameLayout layout, uint32_t width,
                          uint32_t height, uint8_t* out, size_t outStride, uint32_t outWidth,
                          uint32_t outHeight)
{
    if (width == 0 || height == 0 || outWidth == 0 || outHeight == 0 || width > INT_MAX / 4 ||
        height > INT_MAX || outWidth > INT_MAX || outHeight > INT_MAX || outStride > INT_MAX)
        return false;
    const AVPixelFormat from = layout == FrameLayout::Dib ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
    // No threads: libswscale works on the calling thread unless told otherwise.
    m_impl->sws.reset(sws_getCachedContext(m_impl->sws.release(), int(width), int(height), from,
                                           int(outWidth), int(outHeight), AV_PIX_FMT_BGR0,
                                           SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr,
                                           nullptr));
    if (!m_impl->sws)
        return false;
    // A DIB's bottom row comes first: read from the last row upward.
    const int stride = layout == FrameLayout::Dib ? int(pixels::DibStride(width)) : int(3 * width);
    const uint8_t* src[4] = {rows, nullptr, nullptr, nullptr};
    int srcStride[4] = {stride, 0, 0, 0};
    if (layout == FrameLayout::Dib) {
        src[0] = rows + size_t(stride) * (height - 1);
        srcStride[0] = -stride;
    }
    uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(outStride), 0, 0, 0};
    if (sws_scale(m_impl->sws.get(), src, srcStride, 0, int(height), dst, dstStride) !=
        int(outHeight))
        return false;
    // BGR0 leaves the fourth byte unspecified: the picture is opaque.
    for (uint32_t y = 0; y < outHeight; ++y) {
        uint8_t* p = out + outStride * y;
        for (uint32_t x = 0; x < outWidth; ++x)
            p[4 * x + 3] = 0xFF;
    }
    return true;
}

}  // namespace media::colour
