// The video source the programs include: the first video stream of an AVI file, and a frame
// source that hands out decoded frames by index as packed 24-bit DIBs, or as the R,G,B rows of
// a TIFF still. It wires the three parts of the engine together: the container's packet
// source (avi/), frame-exact decoding (decode/) and the colour conversion (colour/). No Qt.
#pragma once

#include "media/avi/stream_info.h"
#include "media/decode/damage_record.h"
#include "media/lavf/frame_clock.h"
#include "media/picture_options.h"
#include "pixels/frame_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media {

using avi::AviStreamInfo;
using avi::FrameCountSource;
// What the decoder could not decode cleanly so far: chunks it concealed damage in (a picture
// came out, patched up), chunks it rejected or gave no picture for, each counted once, and the
// codec's own reason of the last failure.
using decode::DecodeDamage;
using pixels::FrameLayout;

class AviFrameSource;

// Watches a fetch on its way to its frame (a window scrubbing through the stream).
struct FetchWatch {
    // Asked before each chunk is read: true abandons the fetch, which then returns null. The
    // decoder stays where it is, so that a later fetch goes on from there when it can.
    std::function<bool()> abandon;
    // Asked for each frame that the fetch decodes on its way to the one asked for, in display
    // order: true when `passing` is to see it.
    std::function<bool(uint32_t index)> wants;
    // A wanted frame on the way, as a packed DIB valid during the call only.
    std::function<void(uint32_t index, const uint8_t* dib)> passing;
};

// The kinds of file a stream is opened from.
enum class FileKinds {
    Avi,          // AVI only
    AllVideo,     // AVI, MP4 and QuickTime (ISO BMFF), Matroska and WebM
};

using lavf::FrameClock;

// One open video stream. Read-only; the file stays open until the object is destroyed.
class AviStream {
public:
    // Opens the first video stream of the file at `path`, of the kinds `kinds` allows (the file's
    // content decides, never its name). Returns null when the file cannot be opened, is of no
    // such kind, or holds no video stream; `error` (optional) then receives the library's detail
    // (for a file of no such kind, the AVI reader's).
    static std::unique_ptr<AviStream> Open(const std::string& path, std::string* error = nullptr,
                                           FileKinds kinds = FileKinds::Avi);
    ~AviStream();
    AviStream(const AviStream&) = delete;
    AviStream& operator=(const AviStream&) = delete;

    const AviStreamInfo& Info() const;
    uint32_t Length() const { return Info().dwLength; }
    // The clocks that name the frames of a variable-rate stream, one a frame; empty for a
    // constant-rate one.
    const std::vector<FrameClock>& Clocks() const;
    // A variable-rate stream's presentation times, one a frame, counted from the first frame's,
    // in ticks of tickNum / tickDen seconds; empty for a constant-rate one.
    const std::vector<int64_t>& FrameTicks() const;
    void TickLength(int& tickNum, int& tickDen) const;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    explicit AviStream(std::unique_ptr<Impl> impl);
    static std::unique_ptr<AviStream> OpenStream(const std::string& path, std::string* error, FileKinds kinds);
    std::unique_ptr<Impl> m_impl;
};

// What the first pictures of a stream are, as its decoder hands them out.
struct PictureDescription {
    uint32_t pictures = 0;     // how many were looked at (0: none could be decoded)
    std::string pixelFormat;   // FFmpeg's name of the first one's format ("" when none)
    int bitDepth = 0;          // bits a sample of that format (0 when none)
    int sarNum = 0, sarDen = 0;  // the sample aspect ratio the decoder states; 0:0 for none
    // "progressive", "tff" or "bff" when every picture looked at says so, "mixed" when they
    // differ, "unknown" when none was decoded or the codec never says (raw video, HuffYUV,
    // FFV1: their pictures carry no interlacing flags).
    std::string fieldOrder;
};

// What a frame source is opened for: the decoder's threads are chosen to suit.
enum class FrameSourceUse {
    // Single frames and jumps (the window, one still): FFmpeg's frame threads on every core.
    Fetches,
    // Runs of frames fetched in order (ReadAhead): the read-ahead thread decodes while the
    // caller converts and writes, so the decoder leaves a core to them (frame threads on the
    // others, none on a machine of two cores).
    Batches,
};

// Decoder of one AviStream. Frame i is the i-th picture that a straight decode from the start
// puts out, in display order, whatever the order of fetches. One thread at a time may use it
// (it may be handed from thread to thread); its read-ahead thread is its own business.
class AviFrameSource {
public:
    // Opens a decoder for the stream. Returns null when no decoder can handle it. The stream
    // must outlive the frame source.
    static std::unique_ptr<AviFrameSource> Open(AviStream& stream, std::string* error = nullptr,
                                                FrameSourceUse use = FrameSourceUse::Fetches);
    ~AviFrameSource();
    AviFrameSource(const AviFrameSource&) = delete;
    AviFrameSource& operator=(const AviFrameSource&) = delete;

    // Frame `index` as a packed DIB (FrameLayout::Dib): a 40-byte BITMAPINFOHEADER
    // (biClrUsed 0), then 24-bit B,G,R rows, bottom row first, pixels::DibStride(width) apart, at the
    // still's size (the frame rectangle's unless square pixels resample it; a 16-bit still
    // rounded to 8 bits). The memory stays valid until the next GetFrame or GetFrameRgb
    // (other than one of the same frame) or the destruction of the source.
    // Null when the frame cannot be produced (index out of range, data missing or damaged
    // beyond what the decoder conceals). A damaged picture that the decoder conceals comes out
    // as the decoder's concealed picture. A null (zero-size) chunk repeats the picture before
    // it; one with no picture before it is null.
    const uint8_t* GetFrame(uint32_t index);

    // Frame `index` as the pixel data of a TIFF still (FrameLayout::Rgb): R,G,B rows, top row
    // first, 3 x width bytes apart, no header and no padding; exactly the bytes of GetFrame's
    // DIB, its rows and each pixel's bytes reversed. Validity and failures as for GetFrame.
    // Fetching the frame just handed out in the other layout decodes nothing and leaves the
    // first one valid too.
    const uint8_t* GetFrameRgb(uint32_t index);
    // Frame `index` as the pixel data of its still, in StillLayout() (GetFrameRgb's rows at 8
    // bits, Rgb48 at 16). Validity and failures as for GetFrame.
    const uint8_t* GetStill(uint32_t index);

    // How frames are made into stills: deinterlaced, resampled to square pixels, 16 bits a
    // sample (see picture_options.h; all off when the source is opened). Ends a read-ahead and
    // forgets the frame on hand; may decode the first frame to learn what the stream is. False,
    // with `error` set and the options unchanged, when the stream cannot serve them (square
    // pixels where no aspect ratio is known).
    bool SetPictureOptions(const PictureOptions& options, std::string& error);
    const PictureOptions& Options() const;
    // What the options make: the still's size and layout (the frame rectangle and Rgb without
    // options), and lines for the user about what they do to this stream (the aspect ratio
    // taken, the field order, 8-bit levels scaled to 16 bits).
    uint32_t StillWidth() const;
    uint32_t StillHeight() const;
    FrameLayout StillLayout() const;
    const std::vector<std::string>& PictureNotes() const;
    // GetFrame, watched on its way by `watch`. Null also when the watch abandoned it
    // (Abandoned() then says so).
    const uint8_t* GetFrame(uint32_t index, const FetchWatch& watch);
    // True when the last fetch was abandoned by its watch.
    bool Abandoned() const;
    // True when fetching `index` next decodes forward from where the decoder stands, without
    // a seek (and so costs no more than the frames between).
    bool Continues(uint32_t index) const;

    // Announces that frames `first`, `first + step`, `first + 2 x step`, ... up to `last` will
    // be fetched in that order (a batch), in `layout` (GetFrame for Dib, GetFrameRgb for Rgb);
    // the source may then decode ahead on a thread of its own, into that layout. Any other
    // fetch ends the read-ahead, except a fetch of the next frame in the other layout, which
    // costs one more copy of the frame. Calling it is optional; results are identical with or
    // without it.
    void ReadAhead(uint32_t first, uint32_t last, FrameLayout layout = FrameLayout::Dib, uint32_t step = 1);

    // The decoders of the read-ahead under way or last run (1, or 2 for a stream whose pictures
    // stand alone), for tests and benchmarks.
    int ReadAheadDecoders() const;
    // The library's detail of the last failure, for a debug log.
    const std::string& LastError() const;

    // Decodes the first `count` frames (fewer in a shorter stream) and says what they are. Ends
    // a read-ahead under way; the next fetch goes on from wherever that leaves the decoder.
    PictureDescription DescribePictures(uint32_t count);
    // DescribePictures(1), decoded once for the source and kept.
    const PictureDescription& FirstPicture();

    // The damage the decoder has met since the source was opened. Safe while reading ahead.
    DecodeDamage Damage() const;

    struct Impl;

private:
    explicit AviFrameSource(std::unique_ptr<Impl> impl);
    static std::unique_ptr<AviFrameSource> OpenSource(AviStream& stream, std::string* error,
                                                      FrameSourceUse use);
    bool Resolve(const PictureOptions& options, std::string& error);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace media
