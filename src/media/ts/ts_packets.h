// MPEG transport stream packets (ISO/IEC 13818-1 2.4.3): 188 bytes each, 192 in the files of
// AVCHD camcorders and Blu-ray (a 4-byte arrival time stamp before each packet), 204 where a
// Reed-Solomon code follows each. Their headers, and the walk over one video stream's payload
// (payload_walker.h) that the index pass and the packet reader share.
#pragma once

#include "media/es/file_reader.h"
#include "media/es/payload_walker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace media::ts {

inline constexpr uint8_t kSync = 0x47;
inline constexpr size_t kTsPacket = 188;

struct PacketFormat {
    size_t size = 188;   // bytes from one packet to the next
    size_t offset = 0;   // where the 188-byte packet starts within them (4 for 192)
};

// The packet format a file beginning with `head` has: sync bytes where it puts them, at least
// four packets in a row (fewer only when `head` ends sooner but holds two at least).
std::optional<PacketFormat> DetectPacketFormat(std::span<const uint8_t> head);

struct PacketHeader {
    bool error = false;      // transport_error_indicator
    bool unitStart = false;  // payload_unit_start_indicator
    uint16_t pid = 0;
    uint8_t continuity = 0;
    // The payload: its offset in the 188 bytes and its size (0: none, or a malformed
    // adaptation field).
    size_t payloadAt = 0;
    size_t payloadSize = 0;
};

// The header of the 188-byte packet `p` (which begins with the sync byte).
PacketHeader ReadPacketHeader(const uint8_t* p);

// Reads packets one after another from a file of `format`, finding the packets again after
// bytes that are not one (a damaged or cut capture): at a position without a sync byte, the
// next position from which three packets in a row (fewer at the file's end) begin with one.
class PacketReader {
public:
    PacketReader(std::unique_ptr<es::FileReader> file, PacketFormat format)
        : m_file(std::move(file)), m_format(format)
    {
    }

    void Seek(int64_t pos) { m_file->Seek(pos); }
    int64_t Position() const { return m_file->Position(); }
    int64_t Size() const { return m_file->Size(); }
    // The next packet (its 188 bytes) and where its unit starts in the file; false at the end
    // (error empty) or on a read error. The bytes stay valid until the next call.
    bool Next(const uint8_t*& packet, int64_t& pos, std::string& error);
    // Whether the file ended inside a packet.
    bool EndedInsidePacket() const { return m_cut; }

private:
    bool SyncAt(const uint8_t* p, size_t got, size_t packets) const;

    std::unique_ptr<es::FileReader> m_file;
    PacketFormat m_format;
    bool m_cut = false;
};

// The walk over the payload of the PES packets on `pid`.
class TsWalker final : public es::PayloadWalker {
public:
    TsWalker(std::unique_ptr<es::FileReader> file, PacketFormat format, uint16_t pid)
        : m_packets(std::move(file), format), m_pid(pid)
    {
    }

    bool Seek(const es::UnitPlace& unit) override;
    bool Next(es::PayloadPiece& piece, std::string& error) override;
    int64_t Position() const override { return m_packets.Position(); }
    int64_t Size() const override { return m_packets.Size(); }
    bool EndedInsideUnit() const override { return m_packets.EndedInsidePacket(); }

private:
    PacketReader m_packets;
    uint16_t m_pid;
    int64_t m_es = 0;      // the stream offset of the next payload byte
    size_t m_carry = 0;    // bytes of a PES header begun in an earlier packet still to skip
};

}  // namespace media::ts
