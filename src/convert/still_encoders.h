// Stills encoded on threads of their own while the batch fetches the frames after them, and
// handed back in the order they went in, so that each is written, renamed and reported in frame
// order. At most a fixed number of stills are in hand at once: memory is bounded by that, not
// by the length of the run. Plain C++.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pixels/frame_image.h"
#include "pixels/frame_layout.h"
#include "stills/still_format.h"
#include "stills/still_image.h"

struct EncodedFrame {
    uint32_t frame = 0;
    std::string name;
    // The frame's rows, copied as the frame source handed them out, and what they became.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> encoded;
    pixels::PictureMarks marks;
    bool encodedOk = false;
    std::string error;  // the encoder's reason when it failed
};

class StillEncoders {
public:
    // `threads` encoding threads (at least 1); `capacity` stills in hand at most (at least
    // threads + 1, so that one is written while the others are encoded).
    StillEncoders(unsigned threads, size_t capacity, uint32_t width, uint32_t height, pixels::FrameLayout layout,
                  const stills::StillSettings& settings);
    ~StillEncoders();
    StillEncoders(const StillEncoders&) = delete;
    StillEncoders& operator=(const StillEncoders&) = delete;

    bool Full() const { return m_inHand.size() >= m_capacity; }
    bool Empty() const { return m_inHand.empty(); }

    // Copies `rows` (the frame's still rows, valid during the call) and queues them to be
    // encoded with `text` in the still. Not while Full().
    void Submit(uint32_t frame, std::string name, const uint8_t* rows, const pixels::PictureMarks& marks,
                const stills::StillText* text);
    // The oldest still submitted, once encoded; valid until PopOldest. Not while Empty().
    EncodedFrame& WaitOldest();
    void PopOldest();

    // A good number of encoding threads for this machine: one a core.
    static unsigned DefaultThreads();

private:
    struct Slot {
        EncodedFrame frame;
        stills::StillText text;
        bool hasText = false;
        bool done = false;
    };

    void Work();

    const size_t m_capacity;
    const uint32_t m_width, m_height;
    const pixels::FrameLayout m_layout;
    const stills::StillSettings m_settings;
    std::deque<Slot*> m_inHand;  // in frame order, of m_slots

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot*> m_queued;  // submitted, not yet taken by an encoding thread
    bool m_stopping = false;
    // Every slot, kept from still to still for their buffers (fresh pages cost a fault each).
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<std::thread> m_threads;
};
