#include "stills/duration_text.h"

#include <cmath>
#include <cstdio>

namespace {

// Whole seconds of `frames` at `fps`, truncated toward zero and kept to 32 bits; 0 for a
// quotient that is no finite number or lies past what the conversion to 64 bits can take.
uint32_t WholeSeconds(uint32_t frames, double fps)
{
    const double seconds = double(frames) / fps;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(seconds)));
}

}  // namespace

std::string FormatDuration(uint32_t frames, double fps)
{
    const uint32_t s = WholeSeconds(frames, fps) + 1u;
    char text[48];
    std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu", static_cast<unsigned long>(s / 3600),
                  static_cast<unsigned long>((s / 60) % 60), static_cast<unsigned long>(s % 60));
    return text;
}
