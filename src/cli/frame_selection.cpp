#include "frame_selection.h"

#include "convert/frame_list.h"
#include "media/analysis/cut_detector.h"
#include "media/analysis/duplicate_filter.h"
#include "media/analysis/sharpest_frames.h"
#include "media/analysis/stretches.h"
#include "convert/frame_times.h"
#include "convert/open_failure.h"
#include "exit_status.h"

#include <algorithm>
#include <vector>

namespace {

// The stretches of --sharpest N or --sharpest-every T: by the stream's own rate, or for a
// variable-rate stream by when each frame is presented.
media::analysis::Stretches StretchesOf(const CliOptions& options, const media::VideoStream& stream)
{
    if (options.sharpest)
        return media::analysis::Stretches::OfFrames(*options.sharpest);
    const media::VideoFacts& facts = stream.Facts();
    if (facts.variableRate && !stream.FrameTicks().empty()) {
        int tickNum = 0, tickDen = 1;
        stream.TickLength(tickNum, tickDen);
        return media::analysis::Stretches::OfTime(*options.sharpestEvery, stream.FrameTicks(),
                                                  media::Fraction{tickNum, tickDen});
    }
    return media::analysis::Stretches::OfTime(*options.sharpestEvery, facts.rate);
}

}  // namespace

void ChooseByPictures(const CliOptions& options, const media::VideoStream& stream, Selection& selection)
{
    using namespace media::analysis;
    std::function<std::unique_ptr<FrameSelector>()> first;
    if (options.scenes) {
        const double threshold = *options.scenes;
        first = [threshold] { return std::make_unique<CutDetector>(threshold); };
        selection.reason = stills::StillReason::Scene;
    } else if (options.sharpest || options.sharpestEvery) {
        const Stretches stretches = StretchesOf(options, stream);
        first = [stretches] { return std::make_unique<SharpestFrames>(stretches); };
        selection.reason = stills::StillReason::Sharpest;
    }
    if (!options.skipDuplicates) {
        selection.selector = first;
        return;
    }
    const double threshold = *options.skipDuplicates;
    // The filter's own reason, for frames it takes from the run itself: a word of the manifest,
    // which outlives it.
    const char* reason = stills::ReasonText(selection.reason);
    selection.selector = [first, threshold, reason] {
        return std::make_unique<DuplicateFilter>(first ? first() : nullptr, threshold, reason);
    };
}

bool ResolveSelection(const CliOptions& options, const std::string& file, const media::VideoStream& stream,
                      const FrameList* list, Selection& selection)
{
    const media::VideoFacts& facts = stream.Facts();
    if (facts.frames == 0) {
        Fail(kExitFailure, "the range holds no frame: " + NoFramesText(file));
        return false;
    }
    const auto unTimed = [&] {
        Fail(kExitFailure, "the frame rate of '" + file + "' cannot turn times into frames");
        return false;
    };
    if ((options.startTime || options.endTime) && !facts.rate.Valid())
        return unTimed();
    // Frame k starts at k x scale / rate seconds, or for a variable-rate stream when it is
    // presented: the start is the first frame that starts at or after its time, the end the last
    // that starts at or before its time.
    const FrameTimeline timeline(stream);
    const uint32_t last = facts.frames - 1u;
    const uint64_t start = options.startTime ? timeline.FirstFrom(*options.startTime) : options.start.value_or(0);
    const uint64_t asked = options.endTime ? timeline.LastUpTo(*options.endTime) : options.end.value_or(last);
    const uint64_t end = std::min<uint64_t>(asked, last);
    if (start > end) {
        Fail(kExitFailure, "the range holds no frame: start " + std::to_string(start) + " lies past end " +
                               std::to_string(end) + " (the last frame is " + std::to_string(last) + ")");
        return false;
    }
    if (!list) {
        selection.run = media::FrameRun::Every(static_cast<uint32_t>(start), static_cast<uint32_t>(end), options.every);
        selection.reason = stills::StillReason::Every;
        ChooseByPictures(options, stream, selection);
        return true;
    }
    if (list->kind == ListKind::Times && !timeline.Timed())
        return unTimed();
    ListBounds bounds;
    bounds.first = static_cast<uint32_t>(start);
    bounds.last = static_cast<uint32_t>(end);
    if (options.start)
        bounds.firstBy = "--start " + std::to_string(*options.start);
    else if (options.startTime)
        bounds.firstBy = "--start-time " + options.startTimeText;
    // An end past the last frame is the stream's own end.
    if (asked <= last && options.end)
        bounds.lastBy = "--end " + std::to_string(*options.end);
    else if (asked <= last && options.endTime)
        bounds.lastBy = "--end-time " + options.endTimeText;
    std::vector<uint32_t> frames;
    std::string error;
    if (!ResolveList(*list, timeline, bounds, frames, error)) {
        Fail(kExitFailure, error);
        return false;
    }
    selection.run = media::FrameRun::Listed(std::move(frames));
    selection.reason = stills::StillReason::Listed;
    ChooseByPictures(options, stream, selection);
    return true;
}
