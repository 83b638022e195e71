// The packet source of the first video stream of an MP4/QuickTime, Matroska, MXF or ASF file: its
// samples in decode order through libavformat's demuxer (demuxer.h), numbered by the stream's
// sample table (read once from the container's index or a pass over the file, shared by every
// source of the stream), keyframes from
// that table, seeks through the demuxer's own index. Pictures an edit list hides are decoded
// like any other (later ones are decoded from them) and left out by the frame numbers
// (LeadingHidden).
#pragma once

#include "media/lavf/demuxer.h"
#include "media/lavf/sample_table.h"
#include "media/packet_source.h"

#include <memory>
#include <string>

namespace media::lavf {

class LavfPacketSource final : public PacketSource {
public:
    // Opens the file anew, its packets numbered by `table` (made from the same file). Null, with
    // `error` set, when that fails.
    static std::unique_ptr<LavfPacketSource> Open(const std::string& path, Family family,
                                                  std::shared_ptr<const SampleTable> table,
                                                  std::string& error);

    const AVCodecParameters& Parameters() const override;
    AVRational TimeBase() const override;
    bool Read(AVPacket* packet, int64_t& chunk, std::string& error) override;
    bool SeekTo(int64_t chunk, bool anyEntry) override;
    bool Rewind(std::string& error) override;
    bool HasIndex() const override { return true; }
    const std::vector<int64_t>& Keyframes() const override { return m_table->Keyframes(); }
    bool IndexHasGaps() const override { return false; }
    int64_t ChunkCount() const override { return m_table->Size(); }
    int64_t LeadingPictures(int64_t keyframe) const override { return m_table->LeadingPictures(keyframe); }
    int64_t LeadingHidden() const override { return std::max<int64_t>(0, m_table->LeadingHidden()); }
    std::unique_ptr<PacketSource> Clone(std::string& error) const override;

private:
    LavfPacketSource(std::string path, Family family, std::shared_ptr<const SampleTable> table)
        : m_path(std::move(path)), m_family(family), m_table(std::move(table))
    {
    }

    std::string m_path;
    Family m_family;
    std::shared_ptr<const SampleTable> m_table;
    std::unique_ptr<Demuxer> m_demux;
};

}  // namespace media::lavf
