#include "media/lavf/timecode_tag.h"

namespace media::lavf {

namespace {

// A field of one or more digits (at most `most`) at `at`; false when there is none.
bool ReadField(std::string_view text, size_t& at, size_t most, uint32_t& value)
{
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < most && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    return at > start;
}

}  // namespace

uint32_t TimecodeFps(int64_t num, int64_t den)
{
    if (num <= 0 || den <= 0)
        return 0;
    const int64_t fps = (num + den / 2) / den;
    return fps > 0 && fps <= 1000 ? static_cast<uint32_t>(fps) : 0;
}

std::optional<SourceTimecode> ParseTimecodeTag(std::string_view text, uint32_t fps)
{
    if (fps == 0)
        return std::nullopt;
    SourceTimecode tc;
    size_t at = 0;
    if (!ReadField(text, at, 2, tc.hours) || at >= text.size() || text[at++] != ':' ||
        !ReadField(text, at, 2, tc.minutes) || at >= text.size() || text[at++] != ':' ||
        !ReadField(text, at, 2, tc.seconds) || at >= text.size())
        return std::nullopt;
    const char separator = text[at++];
    if (separator != ':' && separator != ';' && separator != '.')
        return std::nullopt;
    tc.dropFrame = separator != ':';
    if (!ReadField(text, at, 4, tc.frames) || at != text.size())
        return std::nullopt;
    if (tc.minutes > 59 || tc.seconds > 59 || tc.frames >= fps || (tc.dropFrame && fps % 30 != 0))
        return std::nullopt;
    return tc;
}

}  // namespace media::lavf
