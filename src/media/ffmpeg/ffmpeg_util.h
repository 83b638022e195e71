// Owning handles for the FFmpeg objects that every part of the engine hands around (decoded
// pictures, packets, the decoder), and the capture of the library's log: nothing reaches
// stderr, the last error message is kept for a debug log. The container's and the colour
// converter's own handles live with them (avi/, colour/).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

namespace media {

// unique_ptr deleter from a free function that takes the object's pointer, or its address.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T**)>
struct AddressDeleter {
    void operator()(T* p) const { Free(&p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, AddressDeleter<AVCodecContext, avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, AddressDeleter<AVFrame, av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, AddressDeleter<AVPacket, av_packet_free>>;

// Routes FFmpeg's log away from stderr, once for the process. Messages of error level are kept
// per thread; LastLibraryMessage() returns the newest one of the calling thread.
void CaptureLibraryLog();
std::string LastLibraryMessage();
// The newest error-level message of any decoder on any thread ("" when none).
std::string LastDecoderMessage();

// The text of an FFmpeg error code, with the newest library message of this thread if any.
std::string DescribeError(const std::string& what, int code);

// A new reference to `src` (null when `src` is null or on failure).
FramePtr RefFrame(const AVFrame* src);

// A picture shown again for a null chunk: a reference of its own, marked so (the mark rides in
// the frame's `opaque`, which the filters copy with the other properties).
FramePtr RepeatFrame(const AVFrame* src);
bool IsRepeatedFrame(const AVFrame& frame);

}  // namespace media
