// The numbers a user gives the frame choices: the thresholds of --scenes and
// --skip-duplicates and the stretch of --sharpest-every, their ranges and defaults, read from
// the command line's text with a usage error that names the option and the value.
#pragma once

#include "media/video_facts.h"

#include <string>
#include <string_view>

namespace media::analysis {

// A threshold's option, what it measures, and its range: above 0 and at most `high`.
struct ThresholdRange {
    std::string_view option;   // "--scenes"
    std::string_view measure;  // "a shot difference"
    double high = 0;
    double fallback = 0;       // taken when the option is given without a value
};

// --scenes[=THRESHOLD]: a cut where the shot difference (ShotDifference, 0 ... 100) reaches
// the threshold. The default, 12, lies above every difference between frames of one shot on
// our fixtures (up to 7.7, in a pan of 3% of the picture's width a frame) and well below every
// cut (29 ... 42, the least between two flat fields of about equal luma and different hue).
inline constexpr double kSceneThresholdDefault = 12.0;
inline constexpr ThresholdRange kSceneThreshold = {"--scenes", "a shot difference", 100.0, kSceneThresholdDefault};

// --skip-duplicates[=THRESHOLD]: a frame left out when its duplicate difference
// (DuplicateDifference, 0 ... 255) from the last one kept is below the threshold. The default,
// 2, lies about as far above the difference of two copies of one picture with noise, coded
// lossily (up to 1.1 on our fixtures), as below a pan of one sample a frame (4.1 and more).
inline constexpr double kDuplicateThresholdDefault = 2.0;
inline constexpr ThresholdRange kDuplicateThreshold = {"--skip-duplicates", "a duplicate difference", 255.0,
                                                       kDuplicateThresholdDefault};

// Reads a threshold: `text` a decimal number (digits with at most one '.', such as 12, 0.5 or
// 7.25); an absent value (given as null) is the range's default. Returns "" and sets `value`,
// or the fault in the words of the command line's usage errors: "is not a number (digits 0-9
// and at most one '.')", "is out of range: a shot difference above 0 and at most 100".
std::string ReadThreshold(const ThresholdRange& range, const std::string* text, double& value);

// The whole usage error for a fault of ReadThreshold: "'150' after --scenes= is out of range:
// a shot difference above 0 and at most 100".
std::string ThresholdUsageError(const ThresholdRange& range, std::string_view text, std::string_view fault);

// --sharpest-every T: stretches of T seconds, T above 0 and at most kLongestStretch.
inline constexpr int64_t kLongestStretch = 86400;

// Reads a stretch's length in seconds, a decimal number as ReadThreshold reads one (at most 9
// digits after the '.'), exactly: "0.04" gives 1/25. Returns "" and sets `seconds` (reduced),
// or the fault: "is not a number of seconds (digits 0-9, at most one '.' and 9 decimals)",
// "is out of range: a time above 0 and at most 86400 seconds".
std::string ReadStretchSeconds(std::string_view text, Fraction& seconds);

}  // namespace media::analysis
