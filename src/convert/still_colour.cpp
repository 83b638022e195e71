#include "convert/still_colour.h"

stills::StillColour StillColourOf(const media::FrameSource& frames)
{
    stills::StillColour colour;
    if (const std::optional<media::KeptHdr>& kept = frames.HdrKept()) {
        // FFmpeg's numbers and H.273's code points are one.
        colour.primaries = kept->primaries;
        colour.transfer = kept->transfer;
    }
    return colour;
}

stills::StillSettings WithStillColour(stills::StillSettings settings, const media::FrameSource& frames)
{
    settings.colour = StillColourOf(frames);
    return settings;
}
