// What `info` says of a stream's colour and high dynamic range: the colour description by
// FFmpeg's names, whether its transfer is one of high dynamic range, and the mastering display,
// content light levels and Dolby Vision configuration where the stream states them, each as
// the text line's value and as the JSON member's.
#pragma once

#include "media/video_facts.h"

#include <string>
#include <vector>

struct InfoMember {
    std::string key;
    std::string text;  // the value of the "key: value" line; "" where no line is printed
    std::string json;  // the JSON member's value ("null" where the stream states nothing)
};

// transfer, primaries, matrix, range and hdr always; mastering_display, max_cll, max_fall and
// dolby_vision with text only where stated.
std::vector<InfoMember> ColourMembers(const media::VideoFacts& facts);
