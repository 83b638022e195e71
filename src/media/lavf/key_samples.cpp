#include "media/lavf/key_samples.h"

#include "media/ffmpeg/start_codes.h"

namespace media::lavf {

namespace {

bool HasStartCode(const uint8_t* data, size_t size, uint8_t code)
{
    for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at))
        if (data[at] == code)
            return true;
    return false;
}

// MPEG-1/2: the picture start code 00 00 01 00, then 10 bits of temporal reference and the
// 3-bit picture coding type (1: I). A sequence header (00 00 01 B3) must come before it.
bool MpegVideoKey(const uint8_t* data, size_t size, bool headerInExtradata)
{
    bool sequenceHeader = headerInExtradata;
    for (size_t at = AfterStartCode(data, size, 0); at < size; at = AfterStartCode(data, size, at)) {
        if (data[at] == 0xB3) {
            sequenceHeader = true;
        } else if (data[at] == 0x00) {
            return at + 2 < size && ((data[at + 2] >> 3) & 7) == 1 && sequenceHeader;
        }
    }
    return false;
}

}  // namespace

bool StartsDecoding(const AVCodecParameters& par, const uint8_t* data, size_t size)
{
    if (EveryPictureStandsAlone(par.codec_id))
        return true;
    if (!data || size == 0)
        return false;
    switch (par.codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: {
        const bool headerInExtradata =
            par.extradata && HasStartCode(par.extradata, static_cast<size_t>(par.extradata_size), 0xB3);
        return MpegVideoKey(data, size, headerInExtradata);
    }
    case AV_CODEC_ID_H264:
        // Length-prefixed NAL units (an avcC in the extradata) are not read here.
        return !(par.extradata_size > 0 && par.extradata[0] == 1) && H264FirstSliceIsIdr(data, size).value_or(false);
    default:
        return false;
    }
}

}  // namespace media::lavf
