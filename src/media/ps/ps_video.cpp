#include "media/ps/ps_video.h"

#include "media/es/indexed_video.h"
#include "media/ps/ps_packs.h"

#include <cstdio>
#include <vector>

namespace media::ps {

namespace {

// How far into the file the first video PES packet is looked for.
constexpr int64_t kVideoWithin = 16 << 20;
// Payload bytes of the video stream looked at to tell its codec.
constexpr size_t kCodecBytes = 64 << 10;

struct VideoStream {
    uint8_t id = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

// The codec of a video stream from its first bytes: MPEG-1 or MPEG-2 video where a sequence
// header comes first (MPEG-2 where a sequence extension follows it before any picture), H.264
// where an access unit delimiter or an SPS does.
AVCodecID CodecOfPayload(const std::vector<uint8_t>& b)
{
    bool sequence = false;
    for (size_t i = 0; i + 4 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1)
            continue;
        const uint8_t code = b[i + 3];
        if (!sequence) {
            if (code == 0xB3) {
                sequence = true;
                continue;
            }
            const bool nal = (code & 0x80) == 0;
            if (nal && ((code & 0x1F) == 9 || ((code & 0x1F) == 7 && (code & 0x60) != 0)))
                return AV_CODEC_ID_H264;
            continue;
        }
        if (code == 0xB5)
            return (b[i + 4] >> 4) == 1 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
        if (code == 0x00)
            return AV_CODEC_ID_MPEG1VIDEO;  // a picture before any sequence extension
    }
    return AV_CODEC_ID_MPEG2VIDEO;
}

std::optional<VideoStream> FindVideo(const std::string& path, std::string& error)
{
    std::unique_ptr<es::FileReader> file = es::FileReader::Open(path, error);
    if (!file)
        return std::nullopt;
    UnitReader units(std::move(file));
    PsUnit unit;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    int64_t pos = 0;
    VideoStream video;
    std::vector<uint8_t> payload;
    while (units.Position() < kVideoWithin && payload.size() < kCodecBytes &&
           units.Next(unit, bytes, size, pos, error)) {
        if (unit.kind != PsUnit::Kind::Pes || unit.id < 0xE0 || unit.id > 0xEF || (video.id && unit.id != video.id))
            continue;
        video.id = unit.id;
        const std::optional<es::PesHeader> pes = es::ReadPesHeader({bytes, size}, true);
        if (pes && pes->headerSize < size)
            payload.insert(payload.end(), bytes + pes->headerSize, bytes + size);
    }
    if (!video.id) {
        if (error.empty())
            error = "the program stream holds no video stream";
        return std::nullopt;
    }
    video.codec = CodecOfPayload(payload);
    return video;
}

}  // namespace

bool LooksLikeProgramStream(std::span<const uint8_t> head)
{
    if (head.size() < 14 || head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0xBA)
        return false;
    const PsUnit pack = ReadUnit(head.data(), head.size());
    return pack.kind == PsUnit::Kind::Pack && pack.size > 0;
}

std::unique_ptr<OpenedVideo> OpenProgramStream(const std::string& path, const OpenControl& control,
                                               std::string& error)
{
    const std::optional<VideoStream> video = FindVideo(path, error);
    if (!video)
        return nullptr;
    const uint8_t id = video->id;
    es::WalkerMaker makeWalker = [path, id](std::string& e) -> std::unique_ptr<es::PayloadWalker> {
        std::unique_ptr<es::FileReader> reader = es::FileReader::Open(path, e);
        if (!reader)
            return nullptr;
        return std::make_unique<PsWalker>(std::move(reader), id);
    };
    const std::string what = "MPEG-PS stream " + std::to_string(id);
    char stream[24];
    std::snprintf(stream, sizeof stream, "stream 0x%02X", unsigned{id});
    return es::OpenIndexedVideo({path, what, makeWalker, video->codec, stream}, control, error);
}

}  // namespace media::ps
