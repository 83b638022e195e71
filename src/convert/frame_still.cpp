#include "convert/frame_still.h"

#include <cerrno>

#include "stills/frame_file_name.h"
#include "stills/write_tiff.h"

std::optional<std::string> FrameStillName(const char* directory, const char* fileName,
                                          uint32_t frame, double fps)
{
    if (!(fps >= 1.0) || (!fileName && !IsNamingRate(fps)))
        return std::nullopt;
    return fileName ? std::string(fileName) : MakeFrameFileName(directory, frame, fps);
}

bool WriteStillRows(const std::string& name, uint32_t width, uint32_t height,
                    const uint8_t* rows, pixels::FrameLayout layout)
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
                           pixels::FrameLayout layout)
{
    FrameStill still;
    std::optional<std::string> name = FrameStillName(directory, fileName, frame, fps);
    if (!name)
        return still;
    still.name = std::move(*name);
    errno = 0;
    if (WriteStillRows(still.name, width, height, rows, layout)) {
        still.outcome = StillOutcome::Written;
    } else {
        still.outcome = StillOutcome::WriteFailed;
        still.error = errno;
    }
    return still;
}
