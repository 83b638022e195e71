// The codecs a fuzz input picks by a byte (the byte modulo the table's size), shared by the
// targets and the program that writes their seeds.
#pragma once

#include <cstdint>  // before FFmpeg's headers, which need its constant macros in C++

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstddef>
#include <iterator>

// What the keyframe sniffer reads (and a few it does not, which must say nothing).
inline constexpr AVCodecID kSnifferCodecs[] = {
    AV_CODEC_ID_MPEG4,   AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_H264,
    AV_CODEC_ID_MJPEG,   AV_CODEC_ID_FFV1,      AV_CODEC_ID_RAWVIDEO,  AV_CODEC_ID_HUFFYUV,
    AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_CINEPAK,   AV_CODEC_ID_MSMPEG4V1, AV_CODEC_ID_HEVC,
};

// What the decoder target decodes: intra-only, inter without and with reordering.
inline constexpr AVCodecID kDecoderCodecs[] = {
    AV_CODEC_ID_MJPEG,     AV_CODEC_ID_FFV1,      AV_CODEC_ID_MPEG4,    AV_CODEC_ID_H264,
    AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_HUFFYUV,
    AV_CODEC_ID_CINEPAK,   AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_PNG,
};

template <size_t N>
AVCodecID PickCodec(const AVCodecID (&table)[N], unsigned byte)
{
    return table[byte % N];
}

// The byte that picks `codec` from `table`, or -1 when it is not there.
template <size_t N>
int CodecByte(const AVCodecID (&table)[N], AVCodecID codec)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i] == codec)
            return static_cast<int>(i);
    return -1;
}
