// Pieces of JSON text for the command line's machine-readable output.
#pragma once

#include <string>

// `text` as a JSON string, quotes included: '"', '\' and control characters escaped, valid
// UTF-8 passed through, and each byte that is not part of valid UTF-8 written as U+FFFD (JSON
// text must be UTF-8; a file name on this system may be any bytes).
std::string JsonString(const std::string& text);

// `value` as a JSON number that reads back as the same double; null for infinities and NaN,
// which JSON cannot hold.
std::string JsonNumber(double value);
