// The packet source of a raw DV file: frame i is the frame size's bytes at i times the frame
// size, one packet each, read with pread; every frame is a keyframe (DV is intra-only), so a
// seek goes to the frame itself.
#pragma once

#include "media/dv/dif_layout.h"
#include "media/dv/dv_file.h"
#include "media/packet_source.h"

extern "C" {
#include <libavcodec/dv_profile.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media::dv {

// What the packet sources of one DV file share.
struct DvStream {
    std::string path;
    const AVDVProfile* profile = nullptr;  // the first frame's, from libavcodec's own table
    uint32_t frames = 0;                   // whole frames
    AVRational sampleAspect{0, 1};
    // The first frame's bytes at kProfileBytes: what a frame naming another profile is given.
    std::array<uint8_t, std::size(kProfileBytes)> profileBytes{};
    std::vector<int64_t> keyframes;  // every frame
};

class DvPacketSource final : public PacketSource {
public:
    // Opens the file anew. Null, with `error` set, when it cannot.
    static std::unique_ptr<DvPacketSource> Open(std::shared_ptr<const DvStream> stream, std::string& error);

    const AVCodecParameters& Parameters() const override { return *m_parameters; }
    AVRational TimeBase() const override { return m_stream->profile->time_base; }
    bool Read(AVPacket* packet, int64_t& chunk, std::string& error) override;
    bool SeekTo(int64_t chunk, bool anyEntry) override;
    bool Rewind(std::string& error) override;
    bool HasIndex() const override { return true; }
    const std::vector<int64_t>& Keyframes() const override { return m_stream->keyframes; }
    bool IndexHasGaps() const override { return false; }
    int64_t ChunkCount() const override { return m_stream->frames; }
    std::unique_ptr<PacketSource> Clone(std::string& error) const override;

private:
    using ParametersPtr =
        std::unique_ptr<AVCodecParameters, AddressDeleter<AVCodecParameters, avcodec_parameters_free>>;

    DvPacketSource(std::shared_ptr<const DvStream> stream, std::unique_ptr<DvFile> file, ParametersPtr parameters);
    // Gives a frame that does not begin as the first one does the first frame's profile, and
    // flags it corrupt.
    void Check(AVPacket& packet) const;

    std::shared_ptr<const DvStream> m_stream;
    std::unique_ptr<DvFile> m_file;
    ParametersPtr m_parameters;
    int64_t m_next = 0;  // the frame Read reads next
};

}  // namespace media::dv
