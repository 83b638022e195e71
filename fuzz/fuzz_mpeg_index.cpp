// The index pass over MPEG transport and program streams on the input's bytes (the first byte
// picks the packet format or program stream, and the codec), and the one property everything
// read from these files rests on: each picture's bytes, read by a walk that starts at the unit
// the table names for it, are the bytes the walk from the file's start gave it. Then the
// table through the cache's encoding and back, and that decoding on the raw bytes.
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "media/es/es_packet_source.h"
#include "media/es/index_payload.h"
#include "media/es/picture_index.h"
#include "media/ps/ps_packs.h"
#include "media/ts/ts_packets.h"
#include "media/ts/ts_programs.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input as a file the readers open by name: a file in memory (memfd), rewritten for each
// input, so that a run costs no disk.
const std::string& InputPath()
{
    static const std::string path = [] {
        const int fd = ::memfd_create("stillcutter-fuzz-mpeg", 0);
        return fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : std::string("/tmp/stillcutter-fuzz-mpeg");
    }();
    return path;
}

constexpr AVCodecID kCodecs[] = {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4};
constexpr uint16_t kPid = 0x100;

// Every picture's packet, read in order from the start.
std::vector<std::string> ReadAll(media::es::EsPacketSource& source)
{
    std::vector<std::string> out;
    media::PacketPtr packet(av_packet_alloc());
    int64_t chunk = 0;
    std::string error;
    while (source.Read(packet.get(), chunk, error)) {
        if (chunk != static_cast<int64_t>(out.size()))
            __builtin_trap();
        out.emplace_back(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    }
    return out;
}

}  // namespace

int FuzzMpegIndex(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t choice = in.Take<uint8_t>();
    const int container = choice % 4;  // 188-, 192-byte packets, program stream, PSI tables
    const AVCodecID codec = kCodecs[(choice >> 2) % 4];
    const std::string bytes = in.Bytes(in.Left());
    {
        FILE* f = std::fopen(InputPath().c_str(), "wb");
        if (!f)
            return 0;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok)
            return 0;
    }
    const std::string path = InputPath();
    std::string error;
    if (container == 3) {
        std::unique_ptr<media::es::FileReader> file = media::es::FileReader::Open(path, error);
        if (file) {
            media::ts::PacketReader packets(std::move(file), {188, 0});
            media::ts::FindVideoPid(packets, 1 << 20, error);
        }
        return 0;
    }
    const media::ts::PacketFormat format = container == 1 ? media::ts::PacketFormat{192, 4} : media::ts::PacketFormat{188, 0};
    media::es::WalkerMaker makeWalker = [&](std::string& e) -> std::unique_ptr<media::es::PayloadWalker> {
        std::unique_ptr<media::es::FileReader> reader = media::es::FileReader::Open(path, e);
        if (!reader)
            return nullptr;
        if (container == 2)
            return std::make_unique<media::ps::PsWalker>(std::move(reader), 0xE0);
        return std::make_unique<media::ts::TsWalker>(std::move(reader), format, kPid);
    };
    auto stream = std::make_shared<media::es::IndexedStream>();
    stream->makeWalker = makeWalker;
    {
        std::unique_ptr<media::es::PayloadWalker> walker = makeWalker(error);
        if (!walker || !media::es::IndexPictures(*walker, codec, {}, stream->index, error))
            return 0;
    }
    const std::vector<media::es::IndexedPicture>& pictures = stream->index.pictures;
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].end <= pictures[i].es || (i > 0 && pictures[i].es < pictures[i - 1].end) ||
            pictures[i].unit.es > pictures[i].es)
            __builtin_trap();
    stream->parameters = std::shared_ptr<AVCodecParameters>(avcodec_parameters_alloc(),
                                                            [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if (!stream->parameters)
        return 0;
    std::unique_ptr<media::es::EsPacketSource> source = media::es::EsPacketSource::Open(stream, error);
    if (!source)
        return 0;
    const std::vector<std::string> straight = ReadAll(*source);
    // A seek to a spread of pictures: the same bytes from there on.
    const size_t n = straight.size();
    for (const size_t at : {n / 2, n - n / 3, size_t{1}, n > 0 ? n - 1 : 0}) {
        if (at >= n || !source->SeekTo(static_cast<int64_t>(at), true))
            continue;
        media::PacketPtr packet(av_packet_alloc());
        for (size_t k = at; k < n && k < at + 8; ++k) {
            int64_t chunk = -1;
            if (!source->Read(packet.get(), chunk, error) || chunk != static_cast<int64_t>(k) ||
                std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)) != straight[k])
                __builtin_trap();
        }
    }
    // The cache's encoding gives the table back; any bytes decode to a table or to nothing.
    media::es::OpenedIndex opened;
    opened.index = stream->index;
    opened.facts.storedWidth = 16;
    opened.facts.storedHeight = 16;
    const std::vector<uint8_t> encoded = media::es::EncodeIndex(opened);
    const std::optional<media::es::OpenedIndex> decoded = media::es::DecodeIndex(encoded);
    if (!pictures.empty() && pictures.front().key &&
        (!decoded || decoded->index.pictures.size() != pictures.size() ||
         decoded->index.pictures.back().end != pictures.back().end))
        __builtin_trap();
    media::es::DecodeIndex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return 0;
}
