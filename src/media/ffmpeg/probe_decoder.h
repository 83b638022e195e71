// A look at a few packets while a container is opened, before any frame is asked for: the
// picture size that only the codec's own headers give (MPEG-4 Part 2's VOL header, which an
// MP4 leaves to the decoder), and whether the data of a chunk that the end of the file cuts
// short still makes a picture (a decoder that conceals what is missing makes one; one that needs
// the whole chunk does not). One decoder thread, the library's defaults otherwise: what comes
// out is what the ffmpeg command line's straight decode puts out for the same packets.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media {

// Reads the next packet into `packet`, and the number it is known by (its chunk) into `tag`.
// False at the end of the packets (or on a read error: they end there).
using ReadTaggedPacket = std::function<bool(AVPacket* packet, int64_t& tag)>;

class ProbeDecoder {
public:
    // A decoder for the stream of `par`. Null, with `error` set, when there is no decoder for
    // the codec or it cannot be opened.
    static std::unique_ptr<ProbeDecoder> Open(const AVCodecParameters& par, std::string& error);

    // Decodes `packet` (an empty one is passed by), its timestamps replaced by `tag`, and takes
    // the pictures that come out of it.
    void Decode(AVPacket* packet, int64_t tag);
    // The packets ended: takes the pictures the decoder still holds.
    void Finish();

    // Whether a picture of the packet tagged `tag` came out.
    bool MadePictureOf(int64_t tag) const;
    // The picture size: the first picture's, else what the headers decoded so far told the
    // decoder; 0 x 0 when neither says.
    int Width() const;
    int Height() const;
    // What the decoder has learnt of the stream from its headers (frame rate, sample aspect
    // ratio, colour fields).
    const AVCodecContext& Codec() const { return *m_codec; }
    // The first picture that came out, with its properties and side data (a reference kept
    // while the decoder lives); null before one did.
    const AVFrame* FirstPicture() const { return m_first.get(); }

private:
    ProbeDecoder() = default;
    void Receive();

    CodecContextPtr m_codec;
    FramePtr m_frame;
    FramePtr m_first;
    std::vector<int64_t> m_tags;  // of the pictures that came out, in order
    int m_width = 0, m_height = 0;  // of the first picture
};

// The picture size that the first packets `read` hands out tell a decoder of `par`: it reads
// only as many as the decoder needs to know it (at most a few dozen). False when they do not.
bool PictureSizeFromPackets(const AVCodecParameters& par, const ReadTaggedPacket& read, int& width, int& height);

// Whether decoding every packet `read` hands out, to their end, makes a picture of the one
// tagged `tag`. False, too, when no decoder can be opened.
bool MakesPictureOf(const AVCodecParameters& par, const ReadTaggedPacket& read, int64_t tag);

// Where decoding starts so that chunk `chunk` decodes as in a straight decode: at the keyframe
// before the last one at or before it (a picture of an open GOP may reference the GOP before);
// 0, the stream's start, when there is none. `keyframes` ascending.
int64_t ProbeStart(const std::vector<int64_t>& keyframes, int64_t chunk);

}  // namespace media
