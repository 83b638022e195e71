// Which packets of a transport stream carry its video: the program association table (PID 0)
// lists the programs, each program's map table lists its elementary streams with their types.
// The first video stream of the first program that has one is the stream read.
#pragma once

#include "media/ts/ts_packets.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstdint>
#include <optional>
#include <string>

namespace media::ts {

struct VideoPid {
    uint16_t pid = 0;
    uint8_t streamType = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;  // NONE: a video type no picture finder reads (VC-1)
    uint16_t program = 0;                // its program_number
};

// The codec of an elementary stream of type `type` when it is video; nothing otherwise.
std::optional<AVCodecID> VideoCodecOfStreamType(uint8_t type);

// Reads the tables from the start of the file (at most the first `limit` bytes). Nothing, with
// `error` set, when no program lists a video stream there.
std::optional<VideoPid> FindVideoPid(PacketReader& packets, int64_t limit, std::string& error);

}  // namespace media::ts
