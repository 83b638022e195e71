// The seam between a container and the decoder: one video stream's chunks, in the order the
// file stores them, each read as one packet together with its chunk index (its place among the
// stream's chunks, null chunks counted), seeks by chunk index, and what the container's index
// says of keyframes and null chunks. A container (avi/) implements it; the decoder (decode/)
// reads through it and never sees a container structure.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

class PacketSource {
public:
    virtual ~PacketSource() = default;

    // What the decoder is opened with: the codec, its tag and extradata, the coded size; and
    // the stream's time base.
    virtual const AVCodecParameters& Parameters() const = 0;
    virtual AVRational TimeBase() const = 0;

    // Reads the next chunk into `packet` (one chunk, unchanged) and its index into `chunk`. A
    // chunk flagged AV_PKT_FLAG_CORRUPT (libavformat's flag of a chunk the file's end cuts
    // short; a DV frame whose header is not the stream's, given the stream's profile so that it
    // decodes at the stream's size) is decoded all the same, and its picture counts as concealed.
    // Null (zero-size) chunks either come as empty packets or are skipped, showing as a gap in
    // the indices. False at the end of the data, with `error` empty, or on a read error, with
    // `error` saying what failed (the data is then taken to end there).
    virtual bool Read(AVPacket* packet, int64_t& chunk, std::string& error) = 0;

    // Positions the source so that reading goes on at the latest keyframe at or before chunk
    // `chunk`, or at any indexed chunk at or before it when `anyEntry`. False when it cannot;
    // the position is then unknown, and the caller rewinds.
    virtual bool SeekTo(int64_t chunk, bool anyEntry) = 0;
    // Positions the source at the stream's first chunk (opening the file anew if need be).
    // False, with `error` set, when even that fails.
    virtual bool Rewind(std::string& error) = 0;

    // Whether the container has an index to seek by (its own, or one built from its chunks).
    virtual bool HasIndex() const = 0;
    // The keyframe chunks of that index, ascending; empty without one.
    virtual const std::vector<int64_t>& Keyframes() const = 0;
    // Whether the index skips chunk numbers (null chunks, which have no entry).
    virtual bool IndexHasGaps() const = 0;
    // The stream's chunks, null ones included, where the container says (null chunks after the
    // last chunk with data are frames too, known only from it); -1 when it does not say.
    virtual int64_t ChunkCount() const = 0;

    // The pictures of keyframe chunk `keyframe`'s stretch (its chunks up to the next keyframe)
    // that are displayed before the keyframe's own picture: an open GOP's leading pictures,
    // which need the stretch before. Where the container times every picture of the stretch
    // this is how many of them it presents earlier than the keyframe; -1 where it does not say.
    virtual int64_t LeadingPictures(int64_t /*keyframe*/) const { return -1; }

    // Pictures that a straight decode puts out first, in display order, and that the container
    // hides (an edit list that starts the stream after them; later pictures are decoded from
    // them): frame i is the decode's picture i + LeadingHidden().
    virtual int64_t LeadingHidden() const { return 0; }

    // Pictures the container stores as they are, read without a decoder (uncompressed RGB,
    // mapped from the file): their pixel format (AV_PIX_FMT_NONE when the stream has none),
    // and the picture of chunk `chunk` as a decoder would put it out, a new reference; false
    // for a chunk to be decoded as usual. The decoder takes them only where it would put out
    // the same format.
    virtual AVPixelFormat StoredFormat() const { return AV_PIX_FMT_NONE; }
    virtual bool StoredPicture(int64_t /*chunk*/, FramePtr& /*picture*/) const { return false; }

    // A second, independent source over the same stream, at its start (for a second decoder).
    // Null, with `error` set, when it cannot be opened.
    virtual std::unique_ptr<PacketSource> Clone(std::string& error) const = 0;
};

}  // namespace media
