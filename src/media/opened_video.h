// A video file opened by the opening step of its kind: the stream's facts, and packet sources
// over it for the decoder. What a kind of file gives the layers above; nothing of its headers.
#pragma once

#include "media/packet_source.h"
#include "media/video_facts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media {

// How an open that passes over the file reports and ends: `progress` (optional) is told the
// bytes passed over and the file's size from time to time; `cancel` (optional) is read as it
// goes, and an open it ends fails with kOpenCancelled as its error.
struct OpenControl {
    std::function<void(int64_t done, int64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // Whether a pass's result may be taken from, and kept in, the per-user cache of passes.
    bool indexCache = true;

    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The error of an open that its control cancelled.
inline constexpr const char* kOpenCancelled = "cancelled";

// A pass over a file as its control sees it: the pass says where it has come to, and is told
// whether to go on; the control hears of it each time the pass has come a thousandth of the
// file further (64 KiB at least), not at every step.
class PassReport {
public:
    // A pass over a file of `total` bytes (0 or less: of a size not known, nothing reported).
    PassReport(const OpenControl& control, int64_t total)
        : m_control(control), m_total(total), m_step(std::max<int64_t>(total / 1000, int64_t{1} << 16))
    {
    }

    // The pass has come to byte `done`. False when the open is cancelled: the pass ends.
    bool At(int64_t done)
    {
        if (m_control.Cancelled())
            return false;
        if (m_control.progress && m_total > 0 && done >= m_next) {
            m_control.progress(std::min(done, m_total), m_total);
            m_next = done + m_step;
        }
        return true;
    }

private:
    const OpenControl& m_control;
    const int64_t m_total;
    const int64_t m_step;
    int64_t m_next = m_step;
};

class OpenedVideo {
public:
    virtual ~OpenedVideo() = default;

    virtual const VideoFacts& Facts() const = 0;
    // A packet source over the stream, a reader of its own. Null, with `error` set, when the
    // file cannot be opened again.
    virtual std::unique_ptr<PacketSource> OpenPackets(std::string& error) const = 0;

    // Whether the source states a timecode for each frame of its own (DV's subcode), which may
    // break anywhere, rather than one that counts on from Facts().startTimecode.
    virtual bool TimecodePerFrame() const { return false; }
    // Frame `frame`'s own timecode where TimecodePerFrame(), read from the file without
    // decoding; nothing where the frame states none (or cannot be read).
    virtual std::optional<SourceTimecode> FrameTimecode(uint32_t /*frame*/) const { return std::nullopt; }
};

}  // namespace media
