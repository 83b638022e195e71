// A frame that a selector chose from a run (media/analysis/frame_selector.h), as the read-ahead
// hands it to the caller: which frame, why and its measures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace media::decode {

struct FrameChoice {
    uint32_t index = 0;
    std::string reason;            // the selector's word ("scene", "sharpest", or the caller's)
    std::optional<double> score;   // its measure of the frame, where it has one
    std::optional<double> change;  // the difference from the frame kept before (duplicates)
};

}  // namespace media::decode
