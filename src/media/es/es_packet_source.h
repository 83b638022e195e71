// The packet source of a video stream indexed by a pass (picture_index.h): each picture's bytes
// read as one packet, its place in the table as its chunk; a seek goes straight to any
// picture's unit, since the table knows where each one begins.
#pragma once

#include "media/es/payload_walker.h"
#include "media/es/picture_index.h"
#include "media/packet_source.h"

#include <memory>
#include <string>
#include <vector>

namespace media::es {

// What the packet sources of one stream share.
struct IndexedStream {
    PictureIndex index;
    std::vector<int64_t> keyframes;  // the keyframe pictures' places in the table
    // The decoder's parameters: the codec, the parameter sets as extradata, the picture size.
    std::shared_ptr<AVCodecParameters> parameters;
    WalkerMaker makeWalker;
};

class EsPacketSource final : public PacketSource {
public:
    // A source at the stream's first picture. Null, with `error` set, when the file cannot be
    // opened again.
    static std::unique_ptr<EsPacketSource> Open(std::shared_ptr<const IndexedStream> stream, std::string& error);

    const AVCodecParameters& Parameters() const override { return *m_stream->parameters; }
    AVRational TimeBase() const override { return {1, 90000}; }
    bool Read(AVPacket* packet, int64_t& chunk, std::string& error) override;
    bool SeekTo(int64_t chunk, bool anyEntry) override;
    bool Rewind(std::string& error) override;
    bool HasIndex() const override { return true; }
    const std::vector<int64_t>& Keyframes() const override { return m_stream->keyframes; }
    bool IndexHasGaps() const override { return false; }
    int64_t ChunkCount() const override { return static_cast<int64_t>(m_stream->index.pictures.size()); }
    // From the PES headers' presentation times, where every picture of the stretch has one.
    int64_t LeadingPictures(int64_t keyframe) const override;
    std::unique_ptr<PacketSource> Clone(std::string& error) const override;

private:
    EsPacketSource(std::shared_ptr<const IndexedStream> stream, std::unique_ptr<PayloadWalker> walker)
        : m_stream(std::move(stream)), m_walker(std::move(walker))
    {
    }

    std::shared_ptr<const IndexedStream> m_stream;
    std::unique_ptr<PayloadWalker> m_walker;
    int64_t m_next = 0;  // the picture Read gives next
    // The piece in hand, and how much of it has been used.
    PayloadPiece m_piece;
    size_t m_used = 0;
    bool m_havePiece = false;
};

}  // namespace media::es
