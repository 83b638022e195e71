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

// The coding type of the picture in `data` ('I', 'P', 'B', or 'S' for MPEG-4's sprite VOPs)
// for the codecs whose B pictures no other picture refers to, so that the B pictures right
// after a reference picture in decode order are the ones displayed before it: MPEG-1 and
// MPEG-2 video (the picture header's picture_coding_type) and MPEG-4 Part 2 (the first VOP's
// vop_coding_type). Nothing for any other codec, or when the bytes hold no picture header.
inline std::optional<char> LeafBPictureType(AVCodecID codec, const uint8_t* data, size_t size)
{
    const bool mpeg12 = codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO;
    if (!mpeg12 && codec != AV_CODEC_ID_MPEG4)
        return std::nullopt;
    for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at)) {
        if (mpeg12 && data[at] == 0x00 && at + 2 < size) {
            // temporal_reference (10 bits), picture_coding_type (3 bits).
            static constexpr char kTypes[8] = {0, 'I', 'P', 'B', 0, 0, 0, 0};
            const char type = kTypes[(data[at + 2] >> 3) & 7];
            return type ? std::optional<char>(type) : std::nullopt;
        }
        if (!mpeg12 && data[at] == 0xB6 && at + 1 < size)
            return "IPBS"[data[at + 1] >> 6];
    }
    return std::nullopt;
}

// Whether the picture in `data` restarts an H.264 or HEVC decoder: an IDR picture, after which
// no picture refers to one before it and the decoder forgets them. `extradata` tells how NAL
// units are framed (avcC or hvcC: a length before each; else Annex B start codes). False for
// any other picture or codec.
inline bool IdrPicture(AVCodecID codec, const uint8_t* extradata, size_t extradataSize, const uint8_t* data,
                       size_t size)
{
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    if (codec != AV_CODEC_ID_H264 && !hevc)
        return false;
    // The NAL unit type of the first slice: H.264 1-5 (5 IDR); HEVC 0-31 (19, 20 IDR).
    const auto idr = [hevc](uint8_t header, bool& slice) {
        const int type = hevc ? (header >> 1) & 0x3F : header & 0x1F;
        slice = hevc ? type <= 31 : (type >= 1 && type <= 5);
        return hevc ? (type == 19 || type == 20) : type == 5;
    };
    bool slice = false;
    const bool lengths = extradataSize > (hevc ? 22u : 4u) && extradata[0] == 1;
    if (!lengths) {
        for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at))
            if (const bool is = idr(data[at], slice); slice)
                return is;
        return false;
    }
    const size_t lengthSize = (extradata[hevc ? 21 : 4] & 3u) + 1u;
    for (size_t at = 0; at + lengthSize < size;) {
        size_t length = 0;
        for (size_t i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[at + i];
        at += lengthSize;
        if (length == 0 || length > size - at)
            return false;
        if (const bool is = idr(data[at], slice); slice)
            return is;
        at += length;
    }
    return false;
}

// Whether every picture of `codec` decodes on its own, in the order stored (intra-only codecs
// that do not reorder).
inline bool EveryPictureStandsAlone(AVCodecID codec)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    return d && (d->props & AV_CODEC_PROP_INTRA_ONLY) && !(d->props & AV_CODEC_PROP_REORDER);
}

}  // namespace media
