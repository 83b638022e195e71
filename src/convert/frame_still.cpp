#include "convert/frame_still.h"

#include <cerrno>

#include "stills/frame_file_name.h"
#include "stills/write_tiff.h"

std::string TimecodeStillName(const std::string& directory, uint32_t frame, double fps,
                              const std::vector<media::lavf::FrameClock>* clocks)
{
    if (clocks && frame < clocks->size()) {
        const media::lavf::FrameClock& c = (*clocks)[frame];
        return MakeTimedFrameFileName(directory, c.second, c.withinSecond);
    }
    return MakeFrameFileName(directory, frame, fps);
}

std::optional<std::string> FrameStillName(const char* directory, const char* fileName, uint32_t frame, double fps,
                                          const std::vector<media::lavf::FrameClock>* clocks)
{
    if (fileName)
        return fps >= 1.0 ? std::optional<std::string>(fileName) : std::nullopt;
    const bool timed = clocks && frame < clocks->size();
    if (!timed && !(fps >= 1.0 && IsNamingRate(fps)))
        return std::nullopt;
    return TimecodeStillName(directory, frame, fps, clocks);
}

bool WriteStillRows(const std::string& name, uint32_t width, uint32_t height,
                    const uint8_t* rows, pixels::FrameLayout layout, const stills::StillSettings&)
{
    switch (layout) {
    case pixels::FrameLayout::Rgb: return WriteTiffRgb(name.c_str(), width, height, rows);
    case pixels::FrameLayout::Rgb48: return WriteTiffRgb48(name.c_str(), width, height, rows);
    case pixels::FrameLayout::Dib: break;
    }
    return WriteTiff(name.c_str(), width, height, rows);
}

FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           pixels::FrameLayout layout, const stills::StillSettings& settings)
{
    FrameStill still;
    std::optional<std::string> name = FrameStillName(directory, fileName, frame, fps);
    if (!name)
        return still;
    still.name = std::move(*name);
    errno = 0;
    if (WriteStillRows(still.name, width, height, rows, layout, settings)) {
        still.outcome = StillOutcome::Written;
    } else {
        still.outcome = StillOutcome::WriteFailed;
        still.error = errno;
    }
    return still;
}
