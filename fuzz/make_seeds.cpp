// Writes seeds of the fuzz corpus (fuzz/make_corpus.sh calls it):
//   make_seeds avi FOLDER
//     the AVI files the ffmpeg command line cannot make, a few hundred bytes each: uncompressed
//     frames with null chunks, 'rec ' lists, OpenDML 'AVIX' parts, an OpenDML header,
//     interleaved audio, headers saying 0 frames, no index, palette and 16-bit pictures,
//     top-down rows, an odd frame rectangle;
//   make_seeds chunks FILE CODEC SNIFFER_FOLDER DECODER_FOLDER
//     from an AVI file of codec CODEC (FFmpeg's name), the keyframe sniffer's inputs (its
//     first chunks) and the decoder target's input (its chunks, as that target reads them).
#include "fuzz_codecs.h"
#include "media/avi/keyframe_sniffer.h"
#include "media/avi/riff_header.h"
#include "support/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using avi_writer::Chunk;
namespace avi = media::avi;
using avi_writer::VideoStream;

std::vector<Chunk> Frames(const VideoStream& v, const std::vector<int>& pattern)
{
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (!pattern[i]) {
            chunks.push_back({});
            continue;
        }
        chunks.push_back({avi_writer::PackRows(v, [i](uint32_t x, uint32_t y) {
                              return static_cast<uint32_t>((x * 37 + y * 11 + i * 53) & 0xFF) * 0x010101u;
                          }),
                          true});
    }
    return chunks;
}

VideoStream Small(const std::function<void(VideoStream&)>& edit = {})
{
    VideoStream v;
    v.width = 8;
    v.height = 6;
    if (edit)
        edit(v);
    return v;
}

}  // namespace

int WriterSeeds(const std::string& dir)
{
    struct Seed {
        const char* name;
        VideoStream video;
        std::vector<int> pattern;
        bool audio;
    };
    const std::vector<Seed> seeds = {
        {"plain", Small(), {1, 1, 1}, false},
        {"null_chunks", Small(), {1, 0, 1, 0, 0}, false},
        {"null_chunks_first", Small(), {0, 0, 1, 1}, false},
        {"no_index", Small([](VideoStream& v) { v.index = false; }), {1, 0, 1, 1}, false},
        {"unfinished", Small([](VideoStream& v) { v.length = 0; v.index = false; }), {1, 1, 1}, false},
        {"header_zero", Small([](VideoStream& v) { v.length = 0; }), {1, 1}, false},
        {"rec_lists_audio", Small([](VideoStream& v) { v.recLists = true; }), {1, 0, 1}, true},
        {"avix_parts", Small([](VideoStream& v) { v.extraParts = 2; v.odmlTotalFrames = 6; }), {1, 1, 1, 1, 1, 1}, false},
        {"avix_rec_unfinished", Small([](VideoStream& v) {
             v.extraParts = 1; v.recLists = true; v.index = false; v.length = 0; }), {1, 1, 0, 1}, true},
        {"palette_8bit", Small([](VideoStream& v) {
             v.bitCount = 8;
             for (uint32_t i = 0; i < 256; ++i)
                 v.palette.push_back(i * 0x010101u);
         }), {1, 1}, false},
        {"rgb565", Small([](VideoStream& v) { v.bitCount = 16; v.compression = 3; v.masks = {0xF800, 0x07E0, 0x001F}; }), {1, 1}, false},
        {"top_down", Small([](VideoStream& v) { v.topDown = true; }), {1, 1}, false},
        {"odd_rectangle", Small([](VideoStream& v) { v.frame = avi_writer::Rect{2, 1, 7, 5}; v.start = 3; }), {1, 1}, false},
        {"rate_zero", Small([](VideoStream& v) { v.rate = 0; }), {1}, false},
    };
    for (const Seed& s : seeds) {
        const std::string path = dir + "/" + s.name + ".avi";
        if (!avi_writer::WriteBytes(path, avi_writer::Make(s.video, Frames(s.video, s.pattern), s.audio))) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ChunkSeeds(const std::string& path, const std::string& codecName, const std::string& snifferDir,
               const std::string& decoderDir)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codecName.c_str());
    const std::string bytes = ReadFile(path);
    const auto header = avi::ParseRiffHeader(bytes);
    if (!desc || !header) {
        std::fprintf(stderr, "make_seeds: no codec %s or no AVI file %s\n", codecName.c_str(), path.c_str());
        return 1;
    }
    unsigned stream = 0;
    while (stream < header->streams.size() && header->streams[stream].fccType != avi::FourCC('v', 'i', 'd', 's'))
        ++stream;
    if (stream == header->streams.size())
        return 1;
    const avi::RiffStreamHeader& strh = header->streams[stream];
    const std::vector<avi::MoviChunk> chunks = avi::StreamChunks(avi::MemoryBytes(bytes), *header, stream);
    const auto data = [&bytes](const avi::MoviChunk& c) { return bytes.substr(c.position + 8, c.size); };
    const std::string base = path.substr(path.find_last_of('/') + 1);
    const auto write = [](const std::string& file, const std::string& content) {
        return avi_writer::WriteBytes(file, content);
    };

    // The sniffer: the first chunks with data, as many bytes as it reads.
    const int sniffByte = CodecByte(kSnifferCodecs, desc->id);
    if (sniffByte >= 0) {
        const size_t want = std::max<size_t>(avi::KeyframeSniffBytes(desc->id), 16);
        int written = 0;
        for (size_t i = 0; i < chunks.size() && written < 3; ++i) {
            if (chunks[i].size == 0)
                continue;
            const std::string seed = std::string(1, static_cast<char>(sniffByte)) + data(chunks[i]).substr(0, want);
            if (!write(snifferDir + "/" + base + "." + std::to_string(i), seed))
                return 1;
            ++written;
        }
    }
    // The decoder: codec, size, flags (an index, the chunk count), then every chunk.
    const int decodeByte = CodecByte(kDecoderCodecs, desc->id);
    if (decodeByte < 0)
        return 0;
    const int width = strh.hasFormat ? strh.biWidth : 32;
    const int height = strh.hasFormat ? std::abs(strh.biHeight) : 32;
    std::string seed;
    seed += static_cast<char>(decodeByte);
    seed += static_cast<char>(std::clamp(width / 16 - 1, 0, 7));
    seed += static_cast<char>(std::clamp(height / 16 - 1, 0, 7));
    seed += static_cast<char>(3 | 8);  // an index, the chunk count, a batch
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string d = data(chunks[i]).substr(0, 0xFFFF);
        bool key = i == 0;
        if (avi::EveryChunkIsKeyframe(desc->id))
            key = true;
        else if (!d.empty() && avi::KeyframeSniffBytes(desc->id) > 0)
            key = avi::IsKeyframeChunk(desc->id, reinterpret_cast<const uint8_t*>(d.data()), d.size()).value_or(key);
        seed += static_cast<char>((key ? 1 : 0) | (d.empty() ? 2 : 0));
        if (d.empty())
            continue;
        seed += static_cast<char>(d.size() & 0xFF);
        seed += static_cast<char>(d.size() >> 8);
        seed += d;
    }
    return write(decoderDir + "/" + base, seed) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "avi")
        return WriterSeeds(args[1]);
    if (args.size() == 5 && args[0] == "chunks")
        return ChunkSeeds(args[1], args[2], args[3], args[4]);
    std::fprintf(stderr, "usage: make_seeds avi FOLDER | make_seeds chunks FILE CODEC SNIFFER_FOLDER DECODER_FOLDER\n");
    return 2;
}
