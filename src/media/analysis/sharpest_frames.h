// The sharpest frame of each stretch of a run (--sharpest N, --sharpest-every T): of the frames
// of one stretch (stretches.h), the one of the highest sharpness (sharpness.h), the earliest of
// those that tie; chosen once the stretch is over, with its sharpness as its score.
#pragma once

#include "media/analysis/frame_selector.h"
#include "media/analysis/sharpness.h"
#include "media/analysis/stretches.h"

namespace media::analysis {

class SharpestFrames final : public FrameSelector {
public:
    explicit SharpestFrames(Stretches stretches);

    bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) override;
    void Finish(std::vector<Chosen>& out) override;

private:
    Stretches m_stretches;
    SharpnessMeter m_meter;
    bool m_started = false;
    uint32_t m_first = 0;    // the run's first frame
    int64_t m_stretch = 0;   // the stretch of m_best
    Chosen m_best;           // the sharpest frame of the stretch so far (its picture null: none)
};

}  // namespace media::analysis
