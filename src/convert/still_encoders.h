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
    // The frame's still as the frame source handed it over (its rows in the encoders' layout,
    // its marks), and what it became.
    std::unique_ptr<pixels::FrameImage> image;
    std::vector<uint8_t> encoded;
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

    // An image of a still handed back, for the frame source to fill with the next frame
    // (null when none is free yet: it makes one). Not while Full().
    std::unique_ptr<pixels::FrameImage> Spare();
    // Queues `image` (the frame's still, in the encoders' size and layout) to be encoded with
    // `text` in the still. Not while Full().
    void Submit(uint32_t frame, std::string name, std::unique_ptr<pixels::FrameImage> image,
                const stills::StillText* text);
    // The oldest still submitted, once encoded; valid until PopOldest. Not while Empty().
    EncodedFrame& WaitOldest();
    void PopOldest();
    // Ends the encoding threads once each has finished the still it is encoding; the stills
    // still queued are left unencoded. Nothing may be submitted after.
    void Stop();
    // After Stop: the image of frame `frame`, for the caller to keep; null when no slot holds
    // it any longer.
    std::unique_ptr<pixels::FrameImage> Reclaim(uint32_t frame);

    // A good number of encoding threads for this machine: one a core.
    static unsigned DefaultThreads();

private:
    struct Slot {
        EncodedFrame frame;
        stills::StillText text;
        bool hasText = false;
        bool done = false;
    };

    // A slot not in hand (there is one unless Full()).
    Slot* FreeSlot() const;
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
    // Every slot, kept from still to still for their images and buffers (fresh pages cost a
    // fault each).
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<std::thread> m_threads;
};
