#include "media/picture_description.h"

#include "media/picture/codec_traits.h"
#include "media/picture/field_flags.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

#include <algorithm>

namespace media {

PictureDescription DescribePictures(decode::FrameEngine& engine, uint32_t count)
{
    PictureDescription d;
    uint32_t progressive = 0, top = 0, bottom = 0;
    const uint32_t n = std::min(count, engine.Length());
    for (uint32_t i = 0; i < n; ++i) {
        FramePtr picture;
        if (!engine.FetchPicture(i, picture))
            continue;
        const AVFrame& f = *picture;
        if (d.pictures++ == 0) {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
            d.pixelFormat = desc ? desc->name : "";
            d.bitDepth = desc && desc->nb_components > 0 ? desc->comp[0].depth : 0;
            if (f.sample_aspect_ratio.num > 0 && f.sample_aspect_ratio.den > 0)
                av_reduce(&d.sarNum, &d.sarDen, f.sample_aspect_ratio.num, f.sample_aspect_ratio.den, 1 << 16);
        }
        (picture::FlaggedInterlaced(f) ? (picture::FlaggedTopFieldFirst(f) ? top : bottom) : progressive) += 1;
    }
    const bool says = picture::CodecFlagsInterlacing(engine.CodecId());
    if (d.pictures == 0 || (!says && top + bottom == 0))
        d.fieldOrder = "unknown";
    else if (top == d.pictures)
        d.fieldOrder = "tff";
    else if (bottom == d.pictures)
        d.fieldOrder = "bff";
    else if (progressive == d.pictures)
        d.fieldOrder = "progressive";
    else
        d.fieldOrder = "mixed";
    return d;
}

}  // namespace media
