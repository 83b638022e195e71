#include "media/avi/demuxer.h"

#include "media/avi/keyframe_sniffer.h"
#include "media/ffmpeg/format_reading.h"
#include "media/ffmpeg/probe_decoder.h"

#include <fstream>

namespace media::avi {

std::unique_ptr<Demuxer> Demuxer::Open(const std::string& path, const RiffHeader* header, std::string& error,
                                       bool forSeeking)
{
    CaptureLibraryLog();
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi) {
        error = "libavformat has no AVI demuxer";
        return nullptr;
    }
    OpenedFormat opened;
    if (const int rc = OpenFormat(path, avi, opened); rc < 0) {
        error = DescribeError("cannot open " + path + " as AVI", rc);
        return nullptr;
    }
    if (!opened.video) {
        error = path + " holds no video stream";
        return nullptr;
    }
    std::unique_ptr<Demuxer> d(new Demuxer);
    d->m_format = std::move(opened.context);
    d->m_stream = opened.video;
    AVStream* st = d->m_stream;

    // libavformat counts chunks from dwStart, unless it finds that start absurd (over an hour).
    if (header && static_cast<size_t>(st->index) < header->streams.size() && st->time_base.num > 0) {
        const int64_t start = header->streams[static_cast<size_t>(st->index)].dwStart;
        const int64_t hour = 3600LL * st->time_base.den / st->time_base.num;
        d->m_base = start > hour ? 0 : start;
    }

    if (forSeeking && avformat_index_get_entries_count(st) == 0 && header)
        d->BuildIndex(path, *header);
    const int entries = avformat_index_get_entries_count(st);
    d->m_fileIndex = entries > 0;
    int64_t expected = d->m_base;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e)
            continue;
        if (e->timestamp != expected)
            d->m_indexGaps = true;
        expected = e->timestamp + 1;
        d->m_lastIndexed = std::max(d->m_lastIndexed, e->timestamp - d->m_base);
        if (e->flags & AVINDEX_KEYFRAME)
            d->m_keyframes.push_back(e->timestamp - d->m_base);
    }
    return d;
}

void Demuxer::BuildIndex(const std::string& path, const RiffHeader& header)
{
    const auto codec = m_stream->codecpar->codec_id;
    const size_t sniff = KeyframeSniffBytes(codec);
    if (sniff == 0)
        return;
    const std::vector<MoviChunk> chunks = StreamChunks(path, header, static_cast<unsigned>(m_stream->index));
    const bool everyChunk = EveryChunkIsKeyframe(codec);  // nothing to read
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    struct Entry {
        int64_t position;
        int64_t chunk;
        int size;
        bool key;
    };
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes(sniff);
    for (size_t c = 0; c < chunks.size(); ++c) {
        const MoviChunk& k = chunks[c];
        if (k.size == 0)
            continue;  // null chunks have no entry, as in the demuxer's own index
        if (everyChunk) {
            entries.push_back({static_cast<int64_t>(k.position), static_cast<int64_t>(c),
                               static_cast<int>(std::min<uint32_t>(k.size, 0x3FFFFFFF)), true});
            continue;
        }
        const size_t want = std::min<size_t>(sniff, k.size);
        in.clear();
        in.seekg(static_cast<std::streamoff>(k.position + 8));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(want));
        if (static_cast<size_t>(in.gcount()) != want)
            break;
        const std::optional<bool> key = IsKeyframeChunk(codec, bytes.data(), want);
        if (!key && c == 0)
            return;  // the codec's chunks do not say: leave the index to the demuxer
        entries.push_back({static_cast<int64_t>(k.position), static_cast<int64_t>(c),
                           static_cast<int>(std::min<uint32_t>(k.size, 0x3FFFFFFF)), key.value_or(false)});
    }
    for (const Entry& e : entries)
        av_add_index_entry(m_stream, e.position, m_base + e.chunk, e.size, 0, e.key ? AVINDEX_KEYFRAME : 0);
}

bool Demuxer::IndexEntry(int64_t chunk, int64_t& position, int64_t& size) const
{
    const int64_t stamp = m_base + chunk;
    const int i = av_index_search_timestamp(m_stream, stamp, AVSEEK_FLAG_ANY);
    const AVIndexEntry* e = i >= 0 ? avformat_index_get_entry(m_stream, i) : nullptr;
    if (!e || e->timestamp != stamp)
        return false;
    position = e->pos;
    size = e->size;
    return true;
}

bool Demuxer::Read(AVPacket* pkt, int64_t& chunk, std::string& error)
{
    if (!ReadStreamPacket(*m_format, m_stream->index, pkt, error))
        return false;
    chunk = pkt->dts != AV_NOPTS_VALUE ? pkt->dts - m_base : m_lastChunk + 1;
    m_lastChunk = chunk;
    return true;
}

bool Demuxer::SeekTo(int64_t chunk, bool anyEntry)
{
    const int flags = AVSEEK_FLAG_BACKWARD | (anyEntry ? AVSEEK_FLAG_ANY : 0);
    if (av_seek_frame(m_format.get(), m_stream->index, m_base + chunk, flags) < 0)
        return false;
    m_lastChunk = chunk - 1;
    return true;
}

bool Demuxer::SeekToStart()
{
    const AVIndexEntry* first = avformat_index_get_entry(m_stream, 0);
    if (!first)
        return false;
    if (av_seek_frame(m_format.get(), m_stream->index, first->timestamp,
                      AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    m_lastChunk = first->timestamp - m_base - 1;
    return true;
}

bool Demuxer::SizeFromFirstPackets(int& width, int& height)
{
    const ReadTaggedPacket read = [this](AVPacket* packet, int64_t& chunk) {
        std::string ignored;  // a read that fails ends the packets
        return Read(packet, chunk, ignored);
    };
    return PictureSizeFromPackets(*m_stream->codecpar, read, width, height);
}

}  // namespace media::avi
