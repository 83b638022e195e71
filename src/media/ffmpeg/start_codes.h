// What the readers of several kinds of file look for in coded pictures before any decoder sees
// them: the 00 00 01 start codes of MPEG video and H.264 in Annex B form, and the codecs whose
// every picture stands alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_desc.h>
}

namespace media {

// The position just after the next 00 00 01 start code at or after `at` in data[0 .. size), or
// `size` when there is none.
inline size_t AfterStartCode(const uint8_t* data, size_t size, size_t at)
{
    for (; at + 3 <= size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1)
            return at + 3;
    return size;
}

// H.264 in Annex B form: whether its first slice is an IDR slice (NAL type 5), which decodes on
// its own, or another (type 1); nothing when the bytes hold no slice.
inline std::optional<bool> H264FirstSliceIsIdr(const uint8_t* data, size_t size)
{
    for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at)) {
        const int type = data[at] & 0x1F;
        if (type == 5)
            return true;
        if (type == 1)
            return false;
    }
    return std::nullopt;
}

// Whether every picture of `codec` decodes on its own, in the order stored (intra-only codecs
// that do not reorder).
inline bool EveryPictureStandsAlone(AVCodecID codec)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    return d && (d->props & AV_CODEC_PROP_INTRA_ONLY) && !(d->props & AV_CODEC_PROP_REORDER);
}

}  // namespace media
