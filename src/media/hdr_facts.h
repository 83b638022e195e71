// What a stream states of its high dynamic range, beyond its transfer: the mastering display's
// colour volume (SMPTE ST 2086), the content's light levels (MaxCLL and MaxFALL, CTA-861.3) and
// a Dolby Vision configuration record. Each is present only where the container or the
// codec's own headers carry it, kept as stated (luminance in cd/m², chromaticities as CIE 1931
// x, y); whether a value is sane is for its user to judge. Plain C++.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace media {

struct MasteringDisplay {
    std::array<std::array<double, 2>, 3> primaries{};  // R, G, B: x, y
    std::array<double, 2> white{};                     // x, y
    double minLuminance = 0;                           // cd/m²
    double maxLuminance = 0;                           // cd/m²
    // Which halves are stated: an ST 2086 record (HEVC's SEI, an MP4's mdcv box) states both; a
    // Matroska track may state one alone. The fields of a half not stated are 0 and mean nothing.
    bool hasPrimaries = true;  // primaries and white
    bool hasLuminance = true;  // minLuminance and maxLuminance
    bool operator==(const MasteringDisplay&) const = default;
};

struct ContentLightLevel {
    uint32_t maxCll = 0;   // the brightest pixel of the content, cd/m²
    uint32_t maxFall = 0;  // the brightest frame's average, cd/m²
    bool operator==(const ContentLightLevel&) const = default;
};

struct DolbyVisionConfig {
    int profile = 0;
    int level = 0;
    bool rpu = false;        // a reference processing unit is present
    bool enhancement = false;  // an enhancement layer is present
    bool base = false;       // a base layer is present
    // The base layer's signal compatibility id: 0 none, 1 HDR10, 2 SDR, 4 HLG, 6 BT.2020 SDR.
    int compatibility = 0;
    bool operator==(const DolbyVisionConfig&) const = default;
};

struct HdrFacts {
    std::optional<MasteringDisplay> mastering;
    std::optional<ContentLightLevel> contentLight;
    std::optional<DolbyVisionConfig> dolbyVision;
    bool operator==(const HdrFacts&) const = default;
};

}  // namespace media
