#include "media/ps/ps_video.h"

#include "media/es/indexed_video.h"
#include "media/ps/ps_packs.h"
#include "media/ps/title_set.h"

#include <cstdio>
#include <vector>

namespace media::ps {

namespace {

// How far into the file the first video PES packet is looked for.
constexpr int64_t kVideoWithin = 16 << 20;
// Payload bytes of the video stream looked at to tell its codec.
constexpr size_t kCodecBytes = 1 << 20;

struct VideoStream {
    uint8_t id = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

// The codec of a video stream from its first bytes: MPEG-1 or MPEG-2 video where a sequence
// header comes (MPEG-2 where a sequence extension follows it), else H.264 where an SPS or an
// access unit delimiter does. (The bytes may begin inside a picture, a part of a DVD title
// after the first: MPEG-2's slice start codes look like NAL headers, so a sequence header
// anywhere decides first.)
AVCodecID CodecOfPayload(const std::vector<uint8_t>& b)
{
    bool h264 = false;
    for (size_t i = 0; i + 5 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1)
            continue;
        const uint8_t code = b[i + 3];
        if (code == 0xB3) {
            for (size_t j = i + 4; j + 4 < b.size(); ++j)
                if (b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1 && b[j + 3] != 0xB5)
                    return b[j + 3] == 0xB8 || b[j + 3] == 0x00 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
                else if (b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1)
                    return (b[j + 4] >> 4) == 1 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO;
            return AV_CODEC_ID_MPEG2VIDEO;
        }
        const uint8_t next = b[i + 4];
        if ((code == 0x67 || code == 0x47 || code == 0x27) &&
            (next == 66 || next == 77 || next == 88 || next == 100 || next == 110 || next == 122 || next == 244))
            h264 = true;
    }
    return h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG2VIDEO;
}

std::optional<VideoStream> FindVideo(const std::vector<std::string>& paths, std::string& error)
{
    std::unique_ptr<es::FileReader> file = es::FileReader::Open(paths, error);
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
    // A part of a DVD's title opens the whole title.
    const std::vector<std::string> parts = TitleSetParts(path);
    const std::optional<VideoStream> video = FindVideo(parts, error);
    if (!video)
        return nullptr;
    const uint8_t id = video->id;
    es::WalkerMaker makeWalker = [parts, id](std::string& e) -> std::unique_ptr<es::PayloadWalker> {
        std::unique_ptr<es::FileReader> reader = es::FileReader::Open(parts, e);
        if (!reader)
            return nullptr;
        return std::make_unique<PsWalker>(std::move(reader), id);
    };
    const std::string what = "MPEG-PS stream " + std::to_string(id) + " parts " + std::to_string(parts.size());
    char streamId[24];
    std::snprintf(streamId, sizeof streamId, "stream 0x%02X", unsigned{id});
    std::string stream = streamId;
    if (parts.size() > 1)
        stream += " of the DVD title's " + std::to_string(parts.size()) + " parts from " +
                  parts.front().substr(parts.front().rfind('/') + 1);
    return es::OpenIndexedVideo({parts, what, makeWalker, video->codec, stream}, control, error);
}

}  // namespace media::ps
