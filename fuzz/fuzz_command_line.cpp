// stillcutter-cli's command line (the arguments are the input split at NUL bytes), the still
// names made from rates, frame numbers and folder names at their limits, and the duration text.
#include "fuzz_targets.h"
#include "cli_options.h"
#include "convert/frame_still.h"
#include "fuzz_input.h"
#include "stills/duration_text.h"
#include "stills/frame_file_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

int FuzzCommandLine(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    if (size == 0)
        return 0;
    const uint8_t which = in.Take<uint8_t>();
    if (which & 1) {
        std::vector<std::string> args;
        while (in.Left() > 0 && args.size() < 64)
            args.push_back(in.UntilNul());
        const ParsedCommandLine parsed = ParseCommandLine(args);
        if (parsed.usageError.empty() && parsed.options.start && parsed.options.end)
            (void)(*parsed.options.start <= *parsed.options.end);
        for (const std::string& a : args)
            ParsePlainNumber(a);
        return 0;
    }
    const uint32_t frame = in.Take<uint32_t>();
    const uint32_t frames = in.Take<uint32_t>();
    const double fps = in.Take<double>();
    const std::string directory = in.UntilNul();
    const std::string fileName = in.UntilNul();
    if (IsNamingRate(fps))
        MakeFrameFileName(directory, frame, fps);
    FrameStillName(directory.c_str(), (which & 2) ? fileName.c_str() : nullptr, frame, fps);
    FormatDuration(frames, fps);
    return 0;
}
