// The video source the programs include: the first video stream of a video file of any kind
// the registry knows (video_stream.h), and a frame source that hands out decoded frames by index
// as packed 24-bit DIBs, or as the rows of a still. It wires the engine together: the
// container's packet source, frame-exact decoding (decode/), the picture stages
// (picture_stages.h) and the colour conversion (colour/). No Qt.
#pragma once

#include "media/decode/damage_record.h"
#include "media/decode/frame_choice.h"
#include "media/decode/frame_run.h"
#include "media/kept_hdr.h"
#include "media/picture_description.h"
#include "media/picture_options.h"
#include "media/video_stream.h"
#include "pixels/frame_image.h"
#include "pixels/frame_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

namespace analysis {
class FrameSelector;
}

// What the decoder could not decode cleanly so far: chunks it concealed damage in (a picture
// came out, patched up), chunks it rejected or gave no picture for, each counted once, and the
// codec's own reason of the last failure.
using decode::DecodeDamage;
using decode::FrameRun;
using pixels::FrameLayout;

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

// What a frame source is opened for: the decoder's threads are chosen to suit.
enum class FrameSourceUse {
    // Single frames and jumps (the window, one still): FFmpeg's frame threads on every core.
    Fetches,
    // Runs of frames fetched in order (ReadAhead): the read-ahead thread decodes while the
    // caller converts and writes, so the decoder leaves a core to them (frame threads on the
    // others, none on a machine of two cores).
    Batches,
};

// Decoder of one VideoStream. Frame i is the i-th picture that a straight decode from the start
// puts out, in display order, whatever the order of fetches. One thread at a time may use it
// (it may be handed from thread to thread); its read-ahead thread is its own business.
class FrameSource {
public:
    // Opens a decoder for the stream, its pictures made as the default picture options make
    // them but for `hdr`. Returns null when no decoder can handle it, or the stream cannot be
    // shown as `hdr` asks (a Dolby Vision stream without a compatible base layer as SDR). The
    // stream must outlive the frame source.
    static std::unique_ptr<FrameSource> Open(VideoStream& stream, std::string* error = nullptr,
                                                FrameSourceUse use = FrameSourceUse::Fetches,
                                                HdrMode hdr = HdrMode::Sdr);
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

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
    // Frame `index`'s still as GetStill makes it, in an image the caller keeps (its marks set):
    // the read-ahead's own image when the frame comes from it, `spare` taking its place there
    // (no pixel copied), or else `spare` (made anew when null or of another size or layout)
    // holding a copy. The source then holds no frame: the next fetch of any frame decodes or
    // takes it anew. Null when the frame cannot be produced (LastError() says why).
    std::unique_ptr<pixels::FrameImage> TakeStill(uint32_t index, std::unique_ptr<pixels::FrameImage> spare);

    // What the decoder said of the picture behind the frame last handed out: whether it is a
    // keyframe, and whether it is clean, concealed or a repeat of the one before (a null
    // chunk). Valid as long as that frame's data.
    pixels::PictureMarks Marks() const;

    // How frames are made into stills: deinterlaced, resampled to square pixels, 16 bits a
    // sample (see picture_options.h; all off when the source is opened). Ends a read-ahead and
    // forgets the frame on hand; may decode the first frame to learn what the stream is. False,
    // with `error` set and the options unchanged, when the stream cannot serve them (square
    // pixels where no aspect ratio is known) or the still they make is larger than the program
    // takes.
    bool SetPictureOptions(const PictureOptions& options, std::string& error);
    const PictureOptions& Options() const;
    // What the options make: the still's size and layout (the frame rectangle and Rgb without
    // options), and lines for the user about what they do to this stream (the aspect ratio
    // taken, the field order, 8-bit levels scaled to 16 bits).
    uint32_t StillWidth() const;
    uint32_t StillHeight() const;
    FrameLayout StillLayout() const;
    const std::vector<std::string>& PictureNotes() const;
    // A PQ or HLG stream's HDR as the options keep it (HdrMode::Keep): the still is then 16-bit
    // (StillLayout() Rgb48) and to be described with these primaries and this transfer.
    // Nothing for any other stream or choice.
    const std::optional<KeptHdr>& HdrKept() const;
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
    // The same for the frames of `run` (every step-th of a range, or a list), in its order:
    // each decoder goes on through the frames between two of them, or seeks where a keyframe
    // is nearer. Frames past the stream's last are left out of it.
    void ReadAhead(const FrameRun& run, FrameLayout layout);
    // Announces a run whose frames `selector` chooses among (shots, the sharpest of stretches,
    // no near-duplicates): one decoder offers it every frame of `run` in order, and only the
    // frames it chooses are made into stills. NextChosen says which frame comes next; fetch it
    // then (GetStill, TakeStill). Any other fetch ends the run. False when there is no memory
    // or thread for the run (LastError() says so).
    bool ReadAheadChosen(const FrameRun& run, FrameLayout layout, std::unique_ptr<analysis::FrameSelector> selector);
    // The next frame the selector of ReadAheadChosen chose, why and its measures (it waits for
    // the selector), or the frame that failed to decode or to be analysed (its fetch then fails
    // and says why); nothing once the run is over, or when no such run is under way. While it
    // waits, `keepWaiting` is asked a few times a second with the frame analysed last; false
    // ends the run, and nothing is returned.
    using Choice = decode::FrameChoice;
    std::optional<Choice> NextChosen(const std::function<bool(uint32_t analysed)>& keepWaiting = {});

    // Keyframes only. The frames of first ... last whose pictures are the keyframes of the
    // container's index, ascending, each where its picture is displayed (after an open GOP's
    // leading pictures; see decode::FrameEngine::PlaceKeyframes, which decodes nothing where
    // the container's times or the packets' picture types tell). Nothing when the file has no
    // index. Ends a read-ahead under way.
    std::optional<std::vector<uint32_t>> IndexKeyframes(uint32_t first, uint32_t last);
    // Announces that the frames of IndexKeyframes(first, last) will be fetched in that order
    // (a batch of keyframes): each one's picture is then decoded from its keyframe's packet
    // alone, the packets between never decoded, unless the picture options make a frame from
    // its neighbours too (deinterlacing), which fetches it as any fetch does. A fetch of one
    // whose picture the decoder does not confirm as a keyframe (an intra picture that needs
    // nothing before it) fails, NotKeyframe() then true. Any other fetch ends the run, as does
    // ReadAhead or SetPictureOptions.
    void ReadKeyframes(uint32_t first, uint32_t last);
    // True when the last fetch failed because the decoder did not confirm its keyframe.
    bool NotKeyframe() const;

    // What the decoder has done since the source was opened, for tests and benchmarks: seeks,
    // packets read, packets sent to the decoder, pictures it put out.
    struct DecodeCounts {
        uint64_t seeks = 0, packets = 0, sent = 0, pictures = 0;
    };
    DecodeCounts Counts() const;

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
    // The colour the stream states: the container's, each field it leaves out the first
    // picture's (VideoFacts::colour).
    const ColourFacts& StreamColour() const;

    // The damage the decoder has met since the source was opened. Safe while reading ahead.
    DecodeDamage Damage() const;

    struct Impl;

private:
    explicit FrameSource(std::unique_ptr<Impl> impl);
    static std::unique_ptr<FrameSource> OpenSource(VideoStream& stream, std::string* error,
                                                      FrameSourceUse use, HdrMode hdr);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace media
