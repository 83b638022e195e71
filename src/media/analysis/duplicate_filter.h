// No near-duplicates (--skip-duplicates): of the frames another selector chooses, or of every
// frame offered, those whose picture differs from the last one kept by the threshold or more
// (DuplicateDifference, picture_differences.h), each with that difference as its `change`. The
// first frame is always kept. Compared with the last frame kept, not the one before: a slow
// change that no single frame shows is kept once it has added up to the threshold.
#pragma once

#include "media/analysis/frame_selector.h"
#include "media/analysis/small_picture.h"

#include <memory>
#include <string_view>
#include <vector>

namespace media::analysis {

class DuplicateFilter final : public FrameSelector {
public:
    // Filters the frames `before` chooses (their reasons and scores kept), or, when it is null,
    // every frame offered, chosen for `reason` (the caller's words, text that outlives the
    // filter, such as a literal) with no score.
    // `threshold`: kDuplicateThreshold's range.
    DuplicateFilter(std::unique_ptr<FrameSelector> before, double threshold, std::string_view reason = {});

    bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) override;
    void Finish(std::vector<Chosen>& out) override;

private:
    // Whether a frame of small picture m_candidate is kept; if so it becomes the last kept, and
    // `change` its difference from the one before (none for the first).
    bool Keep(std::optional<double>& change);
    bool Filter(std::vector<Chosen>& chosen, std::vector<Chosen>& out, std::string& error);

    std::unique_ptr<FrameSelector> m_before;
    double m_threshold;
    std::string_view m_reason;
    SmallPictureMaker m_maker;
    bool m_haveKept = false;
    SmallPicture m_kept;       // the small picture of the last frame kept
    SmallPicture m_candidate;  // of the frame being decided
    std::vector<Chosen> m_chosen;  // scratch: what `before` chose
};

}  // namespace media::analysis
