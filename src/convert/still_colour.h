// The colour description of the stills a frame source makes: a PQ or HLG stream's HDR kept
// (media/kept_hdr.h) as the still writers take it, set on the still settings of a run or a
// save from the source that makes its rows.
#pragma once

#include "media/frame_source.h"
#include "stills/still_format.h"

// The description of `frames`' stills: its kept HDR's primaries and transfer, or none.
stills::StillColour StillColourOf(const media::FrameSource& frames);

// `settings` with the description of `frames`' stills.
stills::StillSettings WithStillColour(stills::StillSettings settings, const media::FrameSource& frames);
