#include "convert/still_encoders.h"

#include <algorithm>
#include <cstring>

#include "convert/frame_still.h"

StillEncoders::StillEncoders(unsigned threads, size_t capacity, uint32_t width, uint32_t height,
                             pixels::FrameLayout layout, const stills::StillSettings& settings)
    : m_capacity(std::max<size_t>(capacity, size_t{std::max(threads, 1u)} + 1)), m_width(width), m_height(height),
      m_layout(layout), m_settings(settings)
{
    for (size_t i = 0; i < m_capacity; ++i)
        m_slots.push_back(std::make_unique<Slot>());
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        m_threads.emplace_back([this] { Work(); });
}

StillEncoders::~StillEncoders() { Stop(); }

void StillEncoders::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queued.clear();
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

unsigned StillEncoders::DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

StillEncoders::Slot* StillEncoders::FreeSlot() const
{
    // The slot of the oldest still handed back comes first: its buffers are warm.
    for (const std::unique_ptr<Slot>& s : m_slots)
        if (std::find(m_inHand.begin(), m_inHand.end(), s.get()) == m_inHand.end())
            return s.get();
    return nullptr;
}

std::unique_ptr<pixels::FrameImage> StillEncoders::Spare() { return std::move(FreeSlot()->frame.image); }

void StillEncoders::Submit(uint32_t frame, std::string name, std::unique_ptr<pixels::FrameImage> image,
                           const stills::StillText* text)
{
    Slot* slot = FreeSlot();
    slot->frame.frame = frame;
    slot->frame.name = std::move(name);
    slot->frame.image = std::move(image);
    slot->frame.encodedOk = false;
    slot->frame.error.clear();
    slot->hasText = text && !text->Empty();
    if (slot->hasText)
        slot->text = *text;
    slot->done = false;
    m_inHand.push_back(slot);
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(slot);
    }
    m_changed.notify_one();
}

EncodedFrame& StillEncoders::WaitOldest()
{
    Slot* oldest = m_inHand.front();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return oldest->done; });
    return oldest->frame;
}

void StillEncoders::PopOldest() { m_inHand.pop_front(); }

std::unique_ptr<pixels::FrameImage> StillEncoders::Reclaim(uint32_t frame)
{
    for (const std::unique_ptr<Slot>& s : m_slots)
        if (s->frame.image && s->frame.frame == frame)
            return std::move(s->frame.image);
    return nullptr;
}

void StillEncoders::Work()
{
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || !m_queued.empty(); });
            if (m_stopping)
                return;
            slot = m_queued.front();
            m_queued.pop_front();
        }
        EncodedFrame& f = slot->frame;
        f.encodedOk = EncodeStillRows(m_width, m_height, f.image->Data(), m_layout, m_settings,
                                      slot->hasText ? &slot->text : nullptr, f.encoded, f.error);
        {
            std::lock_guard lock(m_mutex);
            slot->done = true;
        }
        m_changed.notify_all();
    }
}
