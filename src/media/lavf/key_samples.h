// Which samples start a picture that decodes on its own, told from their data, for a demuxer
// that flags none: libavformat's MXF demuxer reads the keyframe flags of the file's index table
// for its own seeks but puts none on the packets it hands out.
#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <cstddef>
#include <cstdint>

namespace media::lavf {

// Whether the sample whose data is `data` (`size` bytes) of a stream described by `par` may
// start a decode: every sample of an intra-only codec; an MPEG-1 or MPEG-2 sample that holds an
// I picture after a sequence header (or any I picture when the stream's extradata holds the
// sequence header); an H.264 sample in Annex B form whose first slice is an IDR slice. False for
// every sample of other codecs: their decoding then starts at the first sample.
bool StartsDecoding(const AVCodecParameters& par, const uint8_t* data, size_t size);

}  // namespace media::lavf
