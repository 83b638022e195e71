// The packet source of an AVI file's first video stream: libavformat's AVI demuxer (demuxer.h)
// for the chunks, the file's index (or one built from its movi lists) for seeks and keyframes,
// idx1's count of the stream's chunks for trailing null chunks, and uncompressed RGB read
// straight from a map of the file (mapped_chunks.h).
#pragma once

#include "media/avi/demuxer.h"
#include "media/avi/mapped_chunks.h"
#include "media/avi/riff_header.h"
#include "media/packet_source.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media::avi {

// What a packet source of a stream is opened from: shared by the sources of one stream.
struct AviStreamPlace {
    std::string path;
    std::shared_ptr<const RiffHeader> header;  // null when the header list could not be read
    // The stream's chunks, null ones included, when they were counted in the movi lists (a
    // file whose index cannot be trusted); -1: as the index says.
    int64_t countedChunks = -1;
    int width = 0;  // the frame rectangle's size
    int height = 0;
};

class AviPacketSource final : public PacketSource {
public:
    // Opens the file anew with the demuxer, an index built where the file has none. Null, with
    // `error` set, when that fails.
    static std::unique_ptr<AviPacketSource> Open(const AviStreamPlace& place, std::string& error);

    const AVCodecParameters& Parameters() const override;
    AVRational TimeBase() const override;
    bool Read(AVPacket* packet, int64_t& chunk, std::string& error) override;
    bool SeekTo(int64_t chunk, bool anyEntry) override;
    bool Rewind(std::string& error) override;
    bool HasIndex() const override { return m_demux->HasFileIndex(); }
    const std::vector<int64_t>& Keyframes() const override { return m_demux->Keyframes(); }
    bool IndexHasGaps() const override { return m_demux->IndexHasGaps(); }
    int64_t ChunkCount() const override { return m_chunkCount; }
    AVPixelFormat StoredFormat() const override;
    bool StoredPicture(int64_t chunk, FramePtr& picture) const override;
    std::unique_ptr<PacketSource> Clone(std::string& error) const override;

private:
    explicit AviPacketSource(const AviStreamPlace& place) : m_place(place) {}
    // Opens the demuxer, the map of raw chunks over it, and works out the chunk count.
    bool OpenFile(std::string& error);

    AviStreamPlace m_place;
    std::unique_ptr<Demuxer> m_demux;
    std::unique_ptr<MappedChunks> m_mapped;  // reads m_demux's index: goes first
    int64_t m_chunkCount = -1;
};

}  // namespace media::avi
