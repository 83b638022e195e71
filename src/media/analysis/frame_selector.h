// The seam of the frame choices that look at pictures: a selector is offered a run's frames in
// display order and hands back the ones it chooses, each with why and a score, possibly a few
// frames later than it was offered (a cut is known only once a flash has been told from it; the
// sharpest frame of a stretch once the stretch is over). A chosen frame keeps a reference to its
// picture (no pixels copied), so the caller writes it when it comes out.
//
//     selector = CutDetector(threshold)              // or SharpestFrames, DuplicateFilter
//     for each frame i of the run, in order:
//         selector.Offer(i, picture, chosen, error)  // chosen: frames decided so far, in order
//         write each of `chosen`; clear it
//     selector.Finish(chosen)                        // the frames still held
//     write each of `chosen`
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media::analysis {

// Why a frame was chosen (the manifest's words).
inline constexpr std::string_view kReasonScene = "scene";        // the first frame of a shot
inline constexpr std::string_view kReasonSharpest = "sharpest";  // the sharpest of its stretch

struct Chosen {
    uint32_t index = 0;
    FramePtr picture;         // a reference to the frame's picture
    std::string_view reason;  // kReasonScene, kReasonSharpest, or the caller's own words
    // The chooser's number: the shot difference from the shot before at a cut, the sharpness of
    // the sharpest frame; none for a run's first frame, which starts the first shot.
    std::optional<double> score;
    // The duplicate difference from the frame kept before (DuplicateFilter); none for the first
    // one kept, or without the filter.
    std::optional<double> change;
};

class FrameSelector {
public:
    virtual ~FrameSelector() = default;

    // Offers frame `index` of the run (ascending, each frame of the run once, in display order)
    // and its picture, which the selector references when it may choose it. Frames it has
    // decided to choose are appended to `out`, in ascending order, possibly frames offered
    // before this one. False, with `error` set, when the picture cannot be analysed (its planes
    // cannot be read); the selector is then to be dropped.
    virtual bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) = 0;

    // The run is over (also when it ended early): appends the frames still held that it
    // chooses. Nothing may be offered after it.
    virtual void Finish(std::vector<Chosen>& out) = 0;
};

}  // namespace media::analysis
