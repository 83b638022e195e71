#include "convert/frame_still.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "stills/frame_file_name.h"
#include "stills/dib_to_rgb.h"
#include "stills/still_encoder.h"
#include "stills/still_file.h"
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

std::string WithStillExtension(std::string name, const stills::StillSettings& still)
{
    const std::string_view extension = stills::FormatOf(still.format).Extension();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, extension) != 0)
        name.replace(dot + 1, std::string::npos, extension);
    return name;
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

bool WrittenAsRows(const stills::StillSettings& still)
{
    return still.format == stills::StillFormatId::Tiff && !still.provenance && !still.colour.Described();
}

bool EncodeStillRows(uint32_t width, uint32_t height, const uint8_t* rows, pixels::FrameLayout layout,
                     const stills::StillSettings& still, const stills::StillText* text,
                     std::vector<uint8_t>& out, std::string& error, int threads)
{
    stills::StillImage image{width, height, rows, pixels::SampleBits(layout), still.colour};
    std::vector<uint8_t> topDown;
    if (layout == pixels::FrameLayout::Dib) {
        // The encoders take rows top row first, R,G,B: a DIB is turned round first.
        topDown.resize(size_t{width} * 3u * height);
        DibToRgbRows(rows, width, height, 0, height, topDown.data());
        image.rows = topDown.data();
    }
    return stills::EncodeStill(image, still, text, out, error, threads);
}

bool WriteStillRows(const std::string& name, uint32_t width, uint32_t height,
                    const uint8_t* rows, pixels::FrameLayout layout, const stills::StillSettings& still,
                    const stills::StillText* text, std::string* error)
{
    if (!WrittenAsRows(still) || (text && !text->Empty())) {
        thread_local std::vector<uint8_t> encoded;
        std::string reason;
        const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (!EncodeStillRows(width, height, rows, layout, still, text, encoded, reason, threads)) {
            if (error)
                *error = reason;
            errno = 0;
            return false;
        }
        return stills::WriteStillBytes(name.c_str(), encoded.data(), encoded.size());
    }
    switch (layout) {
    case pixels::FrameLayout::Rgb: return WriteTiffRgb(name.c_str(), width, height, rows);
    case pixels::FrameLayout::Rgb48: return WriteTiffRgb48(name.c_str(), width, height, rows);
    case pixels::FrameLayout::Dib: break;
    }
    return WriteTiff(name.c_str(), width, height, rows);
}

FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           pixels::FrameLayout layout, const stills::StillSettings& settings,
                           const stills::StillText* text)
{
    FrameStill still;
    std::optional<std::string> name = FrameStillName(directory, fileName, frame, fps);
    if (!name)
        return still;
    still.name = fileName ? std::move(*name) : WithStillExtension(std::move(*name), settings);
    errno = 0;
    if (WriteStillRows(still.name, width, height, rows, layout, settings, text)) {
        still.outcome = StillOutcome::Written;
    } else {
        still.outcome = StillOutcome::WriteFailed;
        still.error = errno;
    }
    return still;
}
