#include "mainwnd/frame_still.h"

#include "stills/frame_file_name.h"
#include "stills/write_tiff.h"

FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           platform::FrameLayout layout)
{
    FrameStill still;
    if (!(fps >= 1.0) || (!fileName && !IsNamingRate(fps)))
        return still;
    still.name = fileName ? std::string(fileName) : MakeFrameFileName(directory, frame, fps);
    const bool written = layout == platform::FrameLayout::Rgb
                             ? WriteTiffRgb(still.name.c_str(), width, height, rows)
                             : WriteTiff(still.name.c_str(), width, height, rows);
    still.outcome = written ? StillOutcome::Written : StillOutcome::WriteFailed;
    return still;
}
