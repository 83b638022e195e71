// The duration of a stream as both programs print it: the dialog's duration box and
// stillcutter-cli info. Plain C++.
#pragma once

#include <cstdint>
#include <string>

// "%02lu:%02lu:%02lu" of hours (not reduced), minutes and seconds of s = the whole seconds of
// `frames` / `fps` plus one. The whole seconds are the quotient truncated toward zero and kept
// to 32 bits, so a stream of 2^32 seconds or more wraps modulo 2^32 (and 2^32 - 1 seconds plus
// one gives 00:00:00); a quotient that is no finite number (a rate of 0, no rate) or that no
// 64-bit integer holds counts as 0 seconds.
std::string FormatDuration(uint32_t frames, double fps);
