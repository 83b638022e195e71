// The header of a PES packet (ISO/IEC 13818-1 2.4.3.6), as MPEG transport and program streams
// carry a video stream in them: its stream id, its length, and the presentation and decode time
// stamps it gives the first access unit that starts in its payload. Both forms: MPEG-2's (the
// '10' marker, a header data length) and MPEG-1 program streams' (stuffing, STD buffer size,
// then the time stamps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace media::es {

inline constexpr int64_t kNoTime = INT64_MIN;

struct PesHeader {
    uint8_t streamId = 0;
    uint16_t packetLength = 0;  // bytes after the length field; 0: unbounded (video in TS)
    size_t headerSize = 0;      // bytes from the start code to the payload
    int64_t pts = kNoTime;      // 33-bit ticks of 90 kHz
    int64_t dts = kNoTime;
};

// Whether `id` is a stream id whose PES packets carry the MPEG-2 header fields (every id but
// the program stream map, padding, private stream 2, ECM/EMM, the directory and DSM-CC).
bool HasHeaderFields(uint8_t id);

// Reads the header at the start of `bytes` (which begin 00 00 01 and the stream id). Nothing
// when the bytes are too few for the header or it is malformed; `mpeg1` takes the MPEG-1 form
// where the bytes after the length are not MPEG-2's '10' marker.
std::optional<PesHeader> ReadPesHeader(std::span<const uint8_t> bytes, bool mpeg1Allowed);

// A 33-bit time stamp as a PES header stores it in 5 bytes (with marker bits).
int64_t ReadTimeStamp(const uint8_t* p);

}  // namespace media::es
