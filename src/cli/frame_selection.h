// The frames convert writes: the range (--start, --end or their times; an end past the last
// frame taken as the last) and in it every N-th frame (--every) or the frames of a list
// (--frames, --times), each with why it is chosen.
#pragma once

#include "cli_options.h"
#include "media/frame_source.h"
#include "stills/still_manifest.h"

#include <string>

struct Selection {
    media::FrameRun run;  // never empty once resolved
    stills::StillReason reason = stills::StillReason::Every;
};

// The selection of `options` in `stream`, the list's items (a list file's read already) being
// `list`'s, or every N-th frame without one. False after printing the one-line message: the
// range holds no frame, times cannot be turned into frames, or a list's item lies past the
// stream or outside the range.
bool ResolveSelection(const CliOptions& options, const std::string& file, const media::VideoStream& stream,
                      const FrameList* list, Selection& selection);
