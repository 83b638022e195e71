/*
 * Holds one candidate per stretch in m_best and hands it out when a frame of a later stretch
 * arrives, or at Finish.
 */
#include "media/analysis/sharpest_frames.h"

#include <utility>

namespace media::analysis {

SharpestFrames::SharpestFrames(Stretches stretches) : m_stretches(stretches) {}

bool SharpestFrames::Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error)
{
    double sharpness = 0;
    if (!m_meter.Measure(picture, sharpness, error))
        return false;
    if (!m_started) {
        m_started = true;
        // Stretches are counted from the first frame offered, not from index 0.
        m_first = index;
    }
    const int64_t stretch = m_stretches.Of(m_first, index);
    // A new stretch closes the old one, so its best frame is appended before it is replaced.
    if (m_best.picture && stretch != m_stretch)
        out.push_back(std::move(m_best));
    // Strictly greater, so the earliest of equal sharpness stays.
    if (!m_best.picture || stretch != m_stretch || sharpness > *m_best.score) {
        FramePtr sharpest = RefFrame(&picture);
        if (!sharpest) {
            error = "out of memory";
            return false;
        }
        m_best = {index, std::move(sharpest), kReasonSharpest, sharpness, std::nullopt};
        m_stretch = stretch;
    }
    return true;
}

void SharpestFrames::Finish(std::vector<Chosen>& out)
{
    if (m_best.picture)
        out.push_back(std::move(m_best));
    m_best = {};
}

}  // namespace media::analysis
