#include "media/ts/ts_video.h"

#include "media/es/indexed_video.h"
#include "media/ts/ts_packets.h"
#include "media/ts/ts_programs.h"

#include <cstdio>
#include <vector>

namespace media::ts {

namespace {

// How far into the file the program tables are looked for (they repeat every few tenths of
// a second in a broadcast, once at the start of a camcorder's file).
constexpr int64_t kTablesWithin = 32 << 20;

}  // namespace

bool LooksLikeTransportStream(std::span<const uint8_t> head) { return DetectPacketFormat(head).has_value(); }

std::unique_ptr<OpenedVideo> OpenTransportStream(const std::string& path, const OpenControl& control,
                                                 std::string& error)
{
    std::unique_ptr<es::FileReader> file = es::FileReader::Open(path, error);
    if (!file)
        return nullptr;
    size_t got = 0;
    const uint8_t* head = file->Look(4096, got, error);
    if (!head)
        return nullptr;
    const std::optional<PacketFormat> format = DetectPacketFormat({head, got});
    if (!format) {
        error = "it does not begin with transport stream packets";
        return nullptr;
    }
    PacketReader packets(std::move(file), *format);
    const std::optional<VideoPid> video = FindVideoPid(packets, kTablesWithin, error);
    if (!video)
        return nullptr;
    const uint16_t pid = video->pid;
    const PacketFormat f = *format;
    es::WalkerMaker makeWalker = [path, f, pid](std::string& e) -> std::unique_ptr<es::PayloadWalker> {
        std::unique_ptr<es::FileReader> reader = es::FileReader::Open(path, e);
        if (!reader)
            return nullptr;
        return std::make_unique<TsWalker>(std::move(reader), f, pid);
    };
    const std::string what = "MPEG-TS pid " + std::to_string(pid) + " packets " + std::to_string(f.size);
    char stream[48];
    std::snprintf(stream, sizeof stream, "program %u, PID 0x%04X", unsigned{video->program}, unsigned{pid});
    return es::OpenIndexedVideo({{path}, what, makeWalker, video->codec, stream}, control, error);
}

}  // namespace media::ts
