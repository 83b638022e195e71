#include "stills/frame_file_name.h"

#include <cstdio>

namespace {

// The frame rate in fixed point with 7 fraction bits, truncated toward zero.
uint64_t FixedPointRate(double fps)
{
    return static_cast<uint64_t>(fps * 128.0);
}

}  // namespace

bool IsNamingRate(double fps)
{
    // Written so that NaN fails every comparison; the upper test also keeps the conversion
    // to an integer defined (infinity and huge rates never reach it).
    if (!(fps >= 1.0) || !(fps * 128.0 < 4294967296.0))
        return false;
    const uint64_t rate = FixedPointRate(fps);
    return rate >= 128 && rate <= 0xFFFFFFFFu;
}

namespace {

// "HH,MM,SS,FF": two digits a field at least, the hours not wrapped.
std::string TimecodeText(uint64_t seconds, uint64_t frameField)
{
    const unsigned long long hours = seconds / 3600;  // not wrapped
    const unsigned long long minutes = (seconds / 60) % 60;
    const unsigned long long secs = seconds % 60;
    char fields[96];
    const int length = std::snprintf(fields, sizeof fields, "%02llu,%02llu,%02llu,%02llu", hours, minutes, secs,
                                     static_cast<unsigned long long>(frameField));
    return std::string(fields, static_cast<size_t>(length));
}

std::string TimecodeName(const std::string& directory, const std::string& timecode)
{
    std::string name;
    name.reserve(directory.size() + 1 + timecode.size() + 4);
    name.append(directory).append("/").append(timecode).append(".tif");
    return name;
}

}  // namespace

std::string FrameTimecode(uint32_t frame, double fps)
{
    const uint64_t rate = FixedPointRate(fps) & 0xFFFFFFFFu;
    // 64-bit products: frame x 128 leaves 32 bits from frame 33,554,432 on.
    const uint64_t seconds = (uint64_t{frame} * 128u) / rate;
    const uint64_t frameField = frame - ((seconds * rate) >> 7);
    return TimecodeText(seconds, frameField);
}

std::string TimedFrameTimecode(uint64_t second, uint32_t withinSecond)
{
    return TimecodeText(second, withinSecond);
}

std::string MakeFrameFileName(const std::string& directory, uint32_t frame, double fps)
{
    return TimecodeName(directory, FrameTimecode(frame, fps));
}

std::string MakeTimedFrameFileName(const std::string& directory, uint64_t second, uint32_t withinSecond)
{
    return TimecodeName(directory, TimedFrameTimecode(second, withinSecond));
}
