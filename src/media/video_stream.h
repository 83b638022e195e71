// The first video stream of a video file of any kind the registry knows (file_kinds.h): its
// facts, the clocks that name a variable-rate stream's frames, and packet sources for the
// decoder. Read-only; the file stays open until the object is destroyed.
#pragma once

#include "media/lavf/frame_clock.h"
#include "media/opened_video.h"
#include "media/video_facts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

using lavf::FrameClock;

// Why a file was not opened.
struct OpenFailure {
    // The reader's reason ("" when it gave none).
    std::string detail;
    // The file is no video file of a kind this program reads: missing, a folder, empty, or of
    // a kind the registry does not know. `detail` is then a whole sentence that names the file.
    bool notVideo = false;
};

class VideoStream {
public:
    // Opens the first video stream of the file at `path`; the file's content decides its kind.
    // Null, with `failure` set, when the file is missing, a folder, empty, of no kind known,
    // cannot be read, holds no video stream, or its pictures are larger than the program takes.
    static std::unique_ptr<VideoStream> Open(const std::string& path, OpenFailure& failure,
                                             const OpenControl& control = {});
    // The same with the reason's text alone.
    static std::unique_ptr<VideoStream> Open(const std::string& path, std::string* error = nullptr);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    const VideoFacts& Facts() const { return m_facts; }
    uint32_t Length() const { return Facts().frames; }
    // The clocks that name the frames of a variable-rate stream, one a frame; empty for a
    // constant-rate one.
    const std::vector<FrameClock>& Clocks() const { return m_clocks; }
    // A variable-rate stream's presentation times, one a frame, counted from the first frame's,
    // in ticks of tickNum / tickDen seconds; empty for a constant-rate one.
    const std::vector<int64_t>& FrameTicks() const { return m_ticks; }
    void TickLength(int& tickNum, int& tickDen) const;

    // A packet source over the stream, a reader of its own.
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const { return m_file->OpenPackets(error); }

    // Whether each frame states a timecode of its own (DV's subcode), and frame `frame`'s, read
    // from the file without decoding (OpenedVideo's); safe from any thread.
    bool TimecodePerFrame() const { return m_file->TimecodePerFrame(); }
    std::optional<SourceTimecode> FrameTimecode(uint32_t frame) const { return m_file->FrameTimecode(frame); }
    // The timecode the source states for frame `frame`: its own where the source states one a
    // frame, else the start timecode counted on; nothing where the source states none.
    std::optional<SourceTimecode> SourceTimecodeOf(uint32_t frame) const;

private:
    VideoStream(std::unique_ptr<OpenedVideo> file, std::string_view kind);

    std::unique_ptr<OpenedVideo> m_file;
    VideoFacts m_facts;  // the file's, named by its kind
    std::vector<FrameClock> m_clocks;
    std::vector<int64_t> m_ticks;
};

}  // namespace media
