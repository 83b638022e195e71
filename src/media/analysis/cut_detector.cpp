/*
 * Picks the first frame of each shot. Offer reduces each frame to a small picture and queues it in
 * m_pending. Decide runs a Lit, Dark and Rising state machine over that queue, emitting the first
 * frame, cuts and fade-in ends into `out`. A frame keeps its picture reference only while it may
 * still be emitted: Settle drops it. Small pictures are recycled through m_spare. Finish decides
 * with `ending` set, so the last frames, held back for the flash check, are decided too.
 */
#include "media/analysis/cut_detector.h"

#include "media/analysis/picture_differences.h"

#include <utility>

namespace media::analysis {

namespace {

// How many frames after a change may bring the picture back for it to be a flash.
constexpr size_t kFlashFrames = 2;

}  // namespace

CutDetector::CutDetector(double threshold) : m_threshold(threshold) {}
CutDetector::~CutDetector() = default;

bool CutDetector::Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error)
{
    // A null reference is reported as out of memory.
    Frame f{index, RefFrame(&picture), SpareSmall()};
    if (!f.picture) {
        error = "out of memory";
        return false;
    }
    if (!m_maker.Make(picture, *f.small, error))
        return false;
    if (!m_started) {
        m_started = true;
        // The first frame is always chosen, with no score.
        Emit(f, std::nullopt, out);
        // A dark first frame becomes the frame the fade-in's end is compared with.
        if (IsDark(f)) {
            m_light = Light::Dark;
            m_beforeDark = std::move(f);
        } else {
            Settle(std::move(f));
        }
        return true;
    }
    m_pending.push_back(std::move(f));
    Decide(false, out);
    return true;
}

void CutDetector::Finish(std::vector<Chosen>& out)
{
    Decide(true, out);
    m_pending.clear();
    m_held = {};
}

void CutDetector::Decide(bool ending, std::vector<Chosen>& out)
{
    while (!m_pending.empty()) {
        switch (m_light) {
        case Light::Dark:
            if (IsDark(m_pending.front())) {
                // Dark frames are dropped and their small pictures reused.
                Recycle(TakeFirst());
            } else {
                m_held = TakeFirst();
                m_light = Light::Rising;
            }
            break;
        case Light::Rising: {
            const Frame& next = m_pending.front();
            if (IsDark(next)) {
                // Dark again: what came between was no fade-in.
                Recycle(std::move(m_held));
                Recycle(TakeFirst());
                m_light = Light::Dark;
            } else if (next.small->brightness > m_held.small->brightness + kRising) {
                Recycle(std::move(m_held));
                m_held = TakeFirst();
            } else {
                // `next` stays pending; the loop then decides it in Lit state against the newly
                // settled held frame.
                EndFadeIn(out);
            }
            break;
        }
        case Light::Lit:
            if (!DecideLit(ending, out))
                return;
            break;
        }
    }
    // A fade-in still rising when frames run out ends at its brightest frame.
    if (ending && m_light == Light::Rising)
        EndFadeIn(out);
}

void CutDetector::EndFadeIn(std::vector<Chosen>& out)
{
    // Black inside a shot brings back a picture close to m_beforeDark, so it gives no cut.
    const double difference = Difference(m_held, m_beforeDark);
    Recycle(std::move(m_beforeDark));
    if (difference >= m_threshold)
        Emit(m_held, difference, out);
    Settle(std::move(m_held));
    m_light = Light::Lit;
}

bool CutDetector::DecideLit(bool ending, std::vector<Chosen>& out)
{
    const Frame& first = m_pending.front();
    if (IsDark(first)) {
        // The settled frame is kept to be compared with once the picture lights up again.
        m_beforeDark = std::move(m_settled);
        Recycle(TakeFirst());
        m_light = Light::Dark;
        return true;
    }
    const double difference = Difference(first, m_settled);
    if (difference < m_threshold) {
        Settle(TakeFirst());
        return true;
    }
    // A change: a flash when the picture comes back within kFlashFrames frames.
    for (size_t k = 1; k <= kFlashFrames && k < m_pending.size(); ++k) {
        const Frame& later = m_pending[k];
        if (!IsDark(later) && Difference(later, m_settled) < m_threshold) {
            for (size_t flash = 0; flash < k; ++flash)
                Recycle(TakeFirst());
            Settle(TakeFirst());
            return true;
        }
    }
    // Too little look-ahead: false stops Decide until more frames arrive or the run ends.
    if (m_pending.size() <= kFlashFrames && !ending)
        return false;
    Frame cut = TakeFirst();
    Emit(cut, difference, out);
    Settle(std::move(cut));
    return true;
}

bool CutDetector::IsDark(const Frame& f) { return f.small->brightness < kDarkLevel; }

double CutDetector::Difference(const Frame& a, const Frame& b) const { return ShotDifference(*a.small, *b.small); }

CutDetector::Frame CutDetector::TakeFirst()
{
    Frame f = std::move(m_pending.front());
    m_pending.pop_front();
    return f;
}

void CutDetector::Settle(Frame f)
{
    Recycle(std::move(m_settled));
    // Settled frames are only compared, never emitted, so the picture memory is freed early.
    f.picture.reset();
    m_settled = std::move(f);
}

void CutDetector::Emit(Frame& f, std::optional<double> score, std::vector<Chosen>& out)
{
    // The picture moves into `out`, so the later Settle has nothing left to release.
    out.push_back({f.index, std::move(f.picture), kReasonScene, score, std::nullopt});
}

std::unique_ptr<SmallPicture> CutDetector::SpareSmall()
{
    if (m_spare.empty())
        return std::make_unique<SmallPicture>();
    std::unique_ptr<SmallPicture> small = std::move(m_spare.back());
    m_spare.pop_back();
    return small;
}

void CutDetector::Recycle(Frame f)
{
    // Moved-from frames have no small picture.
    if (f.small)
        m_spare.push_back(std::move(f.small));
}

}  // namespace media::analysis
