// A video file opened by the opening step of its kind: the stream's facts, and packet sources
// over it for the decoder. What a kind of file gives the layers above; nothing of its headers.
#pragma once

#include "media/packet_source.h"
#include "media/video_facts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

// How an open that passes over the file reports and ends: `progress` (optional) is told the
// bytes passed over and the file's size from time to time; `cancel` (optional) is read as it
// goes, and an open it ends fails with kOpenCancelled as its error.
struct OpenControl {
    std::function<void(int64_t done, int64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The error of an open that its control cancelled.
inline constexpr const char* kOpenCancelled = "cancelled";

class OpenedVideo {
public:
    virtual ~OpenedVideo() = default;

    virtual const VideoFacts& Facts() const = 0;
    // A packet source over the stream, a reader of its own. Null, with `error` set, when the
    // file cannot be opened again.
    virtual std::unique_ptr<PacketSource> OpenPackets(std::string& error) const = 0;
};

}  // namespace media
