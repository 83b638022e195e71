// A time in seconds written as decimal text from its exact fraction num/den (integers, never a
// double on the way), for the names, the manifest and the provenance of stills. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stills {

// num/den seconds rounded to `decimals` decimals (0 to 18; others are clamped), halves away
// from zero: (301, 25, 3) gives "12.040", (1, 2000, 3) "0.001", (-1, 2, 0) "-1". A value that
// rounds to zero has no sign. A denominator of 0 is taken as 1.
std::string RoundedSeconds(int64_t num, uint64_t den, int decimals);

// The exact decimal expansion of num/den seconds, with no trailing zeros ("0.4", "12",
// "0.0333..." never): only when the reduced denominator has no prime factor but 2 and 5;
// nothing otherwise. A denominator of 0 is taken as 1.
std::optional<std::string> ExactSeconds(int64_t num, uint64_t den);

}  // namespace stills
