#include "media/ts/ts_programs.h"

#include <algorithm>
#include <map>
#include <vector>

namespace media::ts {

namespace {

constexpr uint16_t kPatPid = 0;

// A PSI section put together from the packets of one PID (pointer_field, then sections that
// may run on into the next packets).
class SectionReader {
public:
    // Takes a packet's payload; true when a whole section is ready (Section()).
    bool Take(bool unitStart, std::span<const uint8_t> payload)
    {
        if (unitStart) {
            if (payload.empty() || size_t{payload[0]} + 1 > payload.size())
                return false;
            m_bytes.assign(payload.begin() + 1 + payload[0], payload.end());
            m_started = true;
        } else if (m_started) {
            m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        } else {
            return false;
        }
        if (m_bytes.size() < 3)
            return false;
        const size_t length = 3 + ((size_t{m_bytes[1]} & 0x0F) << 8 | m_bytes[2]);
        if (m_bytes.size() < length)
            return m_bytes.size() > 4096 ? (m_started = false) : false;
        m_bytes.resize(length);
        m_started = false;
        return true;
    }
    const std::vector<uint8_t>& Section() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    bool m_started = false;
};

}  // namespace

std::optional<AVCodecID> VideoCodecOfStreamType(uint8_t type)
{
    switch (type) {
    case 0x01: return AV_CODEC_ID_MPEG1VIDEO;
    case 0x02: return AV_CODEC_ID_MPEG2VIDEO;
    case 0x10: return AV_CODEC_ID_MPEG4;
    case 0x1B: return AV_CODEC_ID_H264;
    case 0x24: return AV_CODEC_ID_HEVC;
    case 0xEA: return AV_CODEC_ID_VC1;
    default: return std::nullopt;
    }
}

std::optional<VideoPid> FindVideoPid(PacketReader& packets, int64_t limit, std::string& error)
{
    std::map<uint16_t, SectionReader> readers;
    std::vector<std::pair<uint16_t, uint16_t>> programs;  // (program_number, PMT PID), in order
    bool havePat = false;
    std::map<uint16_t, std::optional<VideoPid>> maps;     // by PMT PID: read, with its video
    const uint8_t* p = nullptr;
    int64_t pos = 0;
    std::string readError;
    while (packets.Position() < limit && packets.Next(p, pos, readError)) {
        const PacketHeader h = ReadPacketHeader(p);
        if (h.error || h.payloadSize == 0)
            continue;
        const bool isPat = h.pid == kPatPid;
        const bool isPmt = havePat && std::any_of(programs.begin(), programs.end(),
                                                  [&](const auto& pr) { return pr.second == h.pid; });
        if (!isPat && !isPmt)
            continue;
        SectionReader& reader = readers[h.pid];
        if (!reader.Take(h.unitStart, {p + h.payloadAt, h.payloadSize}))
            continue;
        const std::vector<uint8_t>& s = reader.Section();
        if (s.size() < 12)
            continue;
        const size_t end = s.size() - 4;  // before the CRC
        if (isPat && s[0] == 0x00 && !havePat) {
            for (size_t at = 8; at + 4 <= end; at += 4) {
                const uint16_t number = static_cast<uint16_t>(s[at] << 8 | s[at + 1]);
                const uint16_t pid = static_cast<uint16_t>((s[at + 2] & 0x1F) << 8 | s[at + 3]);
                if (number != 0)  // 0 names the network information table
                    programs.emplace_back(number, pid);
            }
            havePat = !programs.empty();
        } else if (isPmt && s[0] == 0x02 && !maps.count(h.pid)) {
            const uint16_t number = static_cast<uint16_t>(s[3] << 8 | s[4]);
            std::optional<VideoPid> video;
            size_t at = 12 + ((size_t{s[10]} & 0x0F) << 8 | s[11]);
            for (; at + 5 <= end; at += 5 + ((size_t{s[at + 3]} & 0x0F) << 8 | s[at + 4])) {
                const std::optional<AVCodecID> codec = VideoCodecOfStreamType(s[at]);
                if (codec && !video)
                    video = VideoPid{static_cast<uint16_t>((s[at + 1] & 0x1F) << 8 | s[at + 2]), s[at], *codec,
                                     number};
            }
            maps[h.pid] = video;
        }
        // The first program, in the table's order, that has been read and has video.
        if (havePat) {
            bool allRead = true;
            for (const auto& [number, pid] : programs) {
                const auto it = maps.find(pid);
                if (it == maps.end()) {
                    allRead = false;
                    break;  // an earlier program's map has not come yet
                }
                if (it->second) {
                    if (it->second->codec == AV_CODEC_ID_VC1) {
                        error = "its video is VC-1, whose pictures this program cannot find in a transport stream";
                        return std::nullopt;
                    }
                    return it->second;
                }
            }
            if (allRead) {
                error = "no program of the transport stream has a video stream";
                return std::nullopt;
            }
        }
    }
    error = !readError.empty() ? readError
            : havePat          ? "the transport stream's program map was not found"
                               : "the transport stream's program association table was not found";
    return std::nullopt;
}

}  // namespace media::ts
