/*
 * Drops near-duplicate frames, either from the choices of a wrapped selector or from every frame
 * offered. Each frame is shrunk into m_candidate, and Keep compares it with m_kept, the small
 * picture of the last frame kept. A kept frame's picture is swapped into m_kept. A wrapped
 * selector's choices pass through m_chosen into Filter, both in Offer and in Finish.
 */
#include "media/analysis/duplicate_filter.h"

#include "media/analysis/picture_differences.h"

#include <utility>

namespace media::analysis {

DuplicateFilter::DuplicateFilter(std::unique_ptr<FrameSelector> before, double threshold, std::string_view reason)
    : m_before(std::move(before)), m_threshold(threshold), m_reason(reason)
{
}

bool DuplicateFilter::Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error)
{
    if (m_before) {
        m_chosen.clear();
        // The wrapped selector's choices are compared in the order it hands them out, each against
        // the last one kept.
        return m_before->Offer(index, picture, m_chosen, error) && Filter(m_chosen, out, error);
    }
    if (!m_maker.Make(picture, m_candidate, error))
        return false;
    std::optional<double> change;
    // A dropped frame is not a failure: true, with nothing appended.
    if (!Keep(change))
        return true;
    FramePtr kept = RefFrame(&picture);
    if (!kept) {
        error = "out of memory";
        return false;
    }
    out.push_back({index, std::move(kept), m_reason, std::nullopt, change});
    return true;
}

void DuplicateFilter::Finish(std::vector<Chosen>& out)
{
    if (!m_before)
        return;
    m_chosen.clear();
    m_before->Finish(m_chosen);
    // Finish cannot report failure, so Filter stops at the first unreadable frame and its error
    // goes unseen.
    std::string error;
    // The frames chosen were analysed when they were offered: their planes can be read.
    Filter(m_chosen, out, error);
}

bool DuplicateFilter::Filter(std::vector<Chosen>& chosen, std::vector<Chosen>& out, std::string& error)
{
    for (Chosen& c : chosen) {
        if (!m_maker.Make(*c.picture, m_candidate, error))
            return false;
        if (Keep(c.change))
            out.push_back(std::move(c));
    }
    return true;
}

bool DuplicateFilter::Keep(std::optional<double>& change)
{
    if (m_haveKept) {
        const double difference = DuplicateDifference(m_candidate, m_kept);
        if (difference < m_threshold)
            return false;
        change = difference;
    }
    m_haveKept = true;
    // A swap rather than a copy: m_candidate keeps the old buffers, which the next Make
    // overwrites.
    std::swap(m_kept, m_candidate);
    return true;
}

}  // namespace media::analysis
