#include "media/deinterlaced_fetch.h"

namespace media {

const AVFrame* DeinterlacedFetch::Picture(decode::FrameEngine& engine, uint32_t index, std::string& error,
                                          const decode::DecodeWatch* watch)
{
    Kept& slot = m_next[(index % 3)];
    for (Kept& kept : m_kept) {
        if (kept.index == int64_t{index}) {
            slot = std::move(kept);
            kept.index = -1;
            if (!slot.picture)
                error = slot.error;
            return slot.picture.get();
        }
    }
    slot.index = index;
    slot.picture.reset();
    slot.error.clear();
    if (!m_below->Fetch(engine, index, slot.picture, error, watch)) {
        slot.picture.reset();
        // A frame abandoned on the way is no frame that failed: it is fetched again when asked.
        if (error == decode::kAbandoned)
            slot.index = -1;
        else
            slot.error = error;
        return nullptr;
    }
    return slot.picture.get();
}

bool DeinterlacedFetch::Fetch(decode::FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
                              const decode::DecodeWatch* watch)
{
    for (Kept& k : m_next)
        k = Kept{};
    // In display order, so that a run forward decodes straight on; the watch sees the way to
    // the first frame fetched (the rest follow it directly).
    const AVFrame* prev = nullptr;
    std::string ignored;
    if (index > 0) {
        prev = Picture(engine, index - 1, ignored, watch);
        if (!prev && ignored == decode::kAbandoned) {
            error = ignored;
            return false;
        }
        watch = nullptr;
    }
    const AVFrame* cur = Picture(engine, index, error, watch);
    const AVFrame* next = index + 1 < engine.Length() && cur ? Picture(engine, index + 1, ignored, nullptr) : nullptr;
    m_kept.swap(m_next);
    if (!cur)
        return false;
    return m_deinterlacer.Make(prev, *cur, next, index, picture, error);
}

}  // namespace media
