// The frames convert writes: the range (--start, --end or their times; an end past the last
// frame taken as the last) and in it every N-th frame (--every) or the frames of a list
// (--frames, --times), or those a look at the pictures chooses (--scenes, --sharpest,
// --sharpest-every), any of them without near-duplicates (--skip-duplicates); each with why it
// is chosen. (--keyframes: the convert command turns the range into the index's keyframes.)
#pragma once

#include "cli_options.h"
#include "media/frame_source.h"
#include "media/analysis/frame_selector.h"
#include "stills/still_manifest.h"

#include <functional>
#include <memory>
#include <string>

struct Selection {
    media::FrameRun run;  // never empty once resolved
    stills::StillReason reason = stills::StillReason::Every;
    // Choices that look at the pictures (--scenes, --sharpest, --sharpest-every,
    // --skip-duplicates): what chooses among the frames of `run`, each offered to it; how many
    // it writes is known at the end only ("at most" the run's).
    std::function<std::unique_ptr<media::analysis::FrameSelector>()> selector;
};

// The selection of `options` in `stream`, the list's items (a list file's read already) being
// `list`'s, or every N-th frame without one. False after printing the one-line message: the
// range holds no frame, times cannot be turned into frames, or a list's item lies past the
// stream or outside the range.
bool ResolveSelection(const CliOptions& options, const std::string& file, const media::VideoStream& stream,
                      const FrameList* list, Selection& selection);

// The selector of the choices that look at the pictures, if any is asked for: over every frame
// of the range for shots and the sharpest frames, over the run as chosen so far (every N-th, a
// list, the keyframes) for --skip-duplicates alone, its frames keeping the run's reason.
// ResolveSelection calls it; call it again once the run has changed (the keyframes).
void ChooseByPictures(const CliOptions& options, const media::VideoStream& stream, Selection& selection);
