// FFmpeg's side data of high dynamic range made neutral facts: the mastering display
// (AVMasteringDisplayMetadata), the content light levels (AVContentLightMetadata) and the Dolby
// Vision configuration record (AVDOVIDecoderConfigurationRecord), as a container's stream
// states them (libavformat's stream side data) or a decoded picture carries them (an HEVC
// stream's SEI). Values are kept as stated: a rational made a double, nothing checked for
// sense (a peak of 0, a minimum above the maximum stay so; their user judges).
#pragma once

#include "media/hdr_facts.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <span>

namespace media {

// The bytes of each kind of side data, empty where there is none.
struct HdrSideData {
    std::span<const uint8_t> mastering;     // AV_PKT_DATA_MASTERING_DISPLAY_METADATA
    std::span<const uint8_t> contentLight;  // AV_PKT_DATA_CONTENT_LIGHT_LEVEL
    std::span<const uint8_t> doviConfig;    // AV_PKT_DATA_DOVI_CONF
};

// The facts the side data states. Each kind is taken only when its bytes hold the whole
// structure; a mastering display only with at least one of its halves flagged, and only the
// flagged halves filled.
HdrFacts HdrFactsOf(const HdrSideData& data);

// The mastering display and content light levels that `picture` carries (a picture carries no
// Dolby Vision configuration record).
HdrFacts HdrFactsOf(const AVFrame& picture);

}  // namespace media
