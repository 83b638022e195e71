/*
 * Builds AVI files in memory. RiffOut appends little-endian values to a byte string and patches
 * each list's or chunk's size when it is closed. Make lays out the RIFF 'AVI ' header list (avih,
 * an optional audio strl, the video strl, an optional odml list), the first movi list, the
 * optional idx1 and any AVIX parts. PackRows turns a pixel function into DIB rows for chunks,
 * UnfinishedCapture combines the two, DamageChunks walks a finished file's first movi list to
 * alter chunk data, and WriteBytes saves the result.
 */
#include "support/avi_writer.h"

#include <algorithm>
#include <fstream>

namespace avi_writer {

namespace {

// Little-endian byte output with list sizes patched in when a list is closed.
class RiffOut {
public:
    void U8(uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
    void U16(uint16_t v)
    {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    // The low half goes first, so 0x11223344 is written as 44 33 22 11.
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void FourCC(const char* cc) { m_bytes.append(cc, 4); }
    void Bytes(const std::string& s) { m_bytes += s; }

    // Starts a list or a chunk: its FourCC and a size patched by Close.
    size_t Open(const char* id, const char* listType = nullptr)
    {
        // The returned offset is that of the size placeholder. Opens must be closed innermost
        // first, each after all of its contents.
        FourCC(id);
        const size_t at = m_bytes.size();
        U32(0);
        if (listType)
            FourCC(listType);
        return at;
    }
    void Close(size_t at)
    {
        // The size counts everything after the size field, the list type included. An odd size
        // gets one pad byte that the size leaves out, so nothing may be written into a chunk after
        // it is closed.
        const uint32_t size = static_cast<uint32_t>(m_bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        if (size & 1)
            U8(0);
    }
    size_t Size() const { return m_bytes.size(); }
    // Moves the bytes out; the writer keeps none afterwards.
    std::string Take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Each row is padded to 32 bits. Width 3 at 24 bits is 72 bits, rounded up to 96, giving 12 bytes.
uint32_t Stride(const VideoStream& v) { return ((v.width * v.bitCount + 31) / 32) * 4; }

void WriteVideoStrl(RiffOut& out, const VideoStream& v, uint32_t length, uint32_t maxChunk)
{
    const size_t strl = out.Open("LIST", "strl");
    const size_t strh = out.Open("strh");
    out.FourCC("vids");
    out.U32(v.handler);
    out.U32(0);  // flags
    out.U16(0);  // priority
    out.U16(0);  // language
    out.U32(0);  // initial frames
    out.U32(v.scale);
    out.U32(v.rate);
    out.U32(v.start);
    out.U32(length);
    out.U32(maxChunk);
    out.U32(0xFFFFFFFF);  // quality
    out.U32(0);           // sample size
    // Without a set frame, rcFrame covers the whole picture, 0, 0, width, height.
    const Rect r = v.frame.value_or(
        Rect{0, 0, static_cast<int16_t>(v.width), static_cast<int16_t>(v.height)});
    out.U16(static_cast<uint16_t>(r.left));
    out.U16(static_cast<uint16_t>(r.top));
    out.U16(static_cast<uint16_t>(r.right));
    out.U16(static_cast<uint16_t>(r.bottom));
    out.Close(strh);

    const size_t strf = out.Open("strf");
    out.U32(40);
    out.U32(v.width);
    // A top-down DIB is marked by a negative biHeight.
    out.U32(v.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(v.height)) : v.height);
    out.U16(1);
    out.U16(v.bitCount);
    out.U32(v.compression);
    // biSizeImage is stride times height only for BI_RGB (0) and BI_BITFIELDS (3); any other
    // compression gets 0.
    out.U32(v.compression == 0 || v.compression == 3 ? Stride(v) * v.height : 0);
    out.U32(0);
    out.U32(0);
    out.U32(static_cast<uint32_t>(v.palette.size()));
    out.U32(0);
    // The masks follow the 40-byte header directly, then the palette, with each entry's top byte
    // cleared.
    for (uint32_t m : v.masks)
        out.U32(m);
    for (uint32_t p : v.palette)
        out.U32(p & 0x00FFFFFF);
    out.Close(strf);
    out.Close(strl);
}

// Writes a fixed mono 16-bit PCM stream at 8000 samples a second: block align 2 and 16000 bytes a
// second.
void WriteAudioStrl(RiffOut& out)
{
    const size_t strl = out.Open("LIST", "strl");
    const size_t strh = out.Open("strh");
    out.FourCC("auds");
    out.U32(1);
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    out.U32(2);      // scale: block align
    out.U32(16000);  // rate: bytes per second
    out.U32(0);
    out.U32(0);
    out.U32(4096);
    out.U32(0xFFFFFFFF);
    out.U32(2);
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.Close(strh);
    const size_t strf = out.Open("strf");
    out.U16(1);      // PCM
    out.U16(1);      // mono
    out.U32(8000);   // samples per second
    out.U32(16000);  // bytes per second
    out.U16(2);
    out.U16(16);
    out.Close(strf);
    out.Close(strl);
}

}  // namespace

std::string Make(const VideoStream& video, const std::vector<Chunk>& chunks, bool withAudio)
{
    // maxChunk, the largest chunk's size, is written as the suggested buffer size in both avih and
    // strh.
    const uint32_t length = video.length.value_or(static_cast<uint32_t>(chunks.size()));
    uint32_t maxChunk = 0;
    for (const Chunk& c : chunks)
        maxChunk = std::max<uint32_t>(maxChunk, static_cast<uint32_t>(c.data.size()));

    RiffOut out;
    const size_t riff = out.Open("RIFF", "AVI ");
    const size_t hdrl = out.Open("LIST", "hdrl");
    const size_t avih = out.Open("avih");
    // Gives microseconds per frame: scale 1 and rate 25 give 40000. A rate of 0 writes 0 instead
    // of dividing by it.
    out.U32(video.rate ? static_cast<uint32_t>(1000000ull * video.scale / video.rate) : 0);
    out.U32(0);
    out.U32(0);
    out.U32(video.index ? 0x10 : 0);  // AVIF_HASINDEX
    out.U32(length);
    out.U32(0);
    // The stream count.
    out.U32(withAudio ? 2 : 1);
    out.U32(maxChunk);
    out.U32(video.width);
    out.U32(video.height);
    for (int i = 0; i < 4; ++i)
        out.U32(0);
    out.Close(avih);
    const char* videoId = "00dc";
    const char* audioId = "01wb";
    if (withAudio) {
        // The audio stream comes first, so the video stream is stream 1.
        WriteAudioStrl(out);
        videoId = "01dc";
        audioId = "00wb";
    }
    WriteVideoStrl(out, video, length, maxChunk);
    // dmlh holds the total frame count followed by 61 zero words.
    if (video.odmlTotalFrames) {
        const size_t odml = out.Open("LIST", "odml");
        const size_t dmlh = out.Open("dmlh");
        out.U32(*video.odmlTotalFrames);
        for (int i = 0; i < 61; ++i)
            out.U32(0);
        out.Close(dmlh);
        out.Close(odml);
    }
    out.Close(hdrl);

    struct Entry {
        const char* id;
        uint32_t flags, offset, size;
    };
    std::vector<Entry> entries;
    const size_t parts = size_t{1} + video.extraParts;
    // Chunks per part, rounded up: 10 chunks over 3 parts gives 4, 4 and 2.
    const size_t perPart = (chunks.size() + parts - 1) / parts;
    // The movi list of one part: chunks [begin, end); `indexed` records idx1's entries.
    const auto writeMovi = [&](size_t begin, size_t end, bool indexed) {
        const size_t movi = out.Open("LIST", "movi");
        const size_t moviData = movi + 4;  // offsets in idx1 count from the 'movi' FourCC
        for (size_t i = begin; i < end; ++i) {
            const Chunk& c = chunks[i];
            // rec stays 0 when rec lists are off, and Close(rec) runs only under the same flag.
            const size_t rec = video.recLists ? out.Open("LIST", "rec ") : 0;
            if (withAudio) {
                const size_t at = out.Size();
                const size_t ck = out.Open(audioId);
                // 640 bytes at 16000 a second is 40 ms, one frame at 25 a second.
                out.Bytes(std::string(640, '\0'));
                out.Close(ck);
                if (indexed)
                    entries.push_back({audioId, 0x10, static_cast<uint32_t>(at - moviData), 640});
            }
            const size_t at = out.Size();
            const size_t ck = out.Open(videoId);
            out.Bytes(c.data);
            out.Close(ck);
            if (indexed)
                entries.push_back({videoId, c.keyframe ? 0x10u : 0u, static_cast<uint32_t>(at - moviData),
                                   static_cast<uint32_t>(c.data.size())});
            if (video.recLists)
                out.Close(rec);
        }
        out.Close(movi);
    };
    // Only the first part's chunks are indexed. idx1 follows its movi inside RIFF 'AVI ', so every
    // offset is relative to that one movi.
    writeMovi(0, std::min(perPart, chunks.size()), true);
    if (video.index) {
        const size_t idx1 = out.Open("idx1");
        for (const Entry& e : entries) {
            out.FourCC(e.id);
            out.U32(e.flags);
            out.U32(e.offset);
            out.U32(e.size);
        }
        out.Close(idx1);
    }
    // The first RIFF is closed before the AVIX parts. Each part is a RIFF of its own, appended
    // after it.
    out.Close(riff);
    for (size_t part = 1; part < parts; ++part) {
        const size_t avix = out.Open("RIFF", "AVIX");
        // The min calls keep ranges inside the chunks. 2 chunks over 4 parts (perPart 1) give
        // parts 2 and 3 the range [2, 2), an empty movi.
        writeMovi(std::min(part * perPart, chunks.size()), std::min((part + 1) * perPart, chunks.size()), false);
        out.Close(avix);
    }
    return out.Take();
}

std::string PackRows(const VideoStream& v, const std::function<uint32_t(uint32_t, uint32_t)>& pixel)
{
    const uint32_t stride = Stride(v);
    std::string rows(static_cast<size_t>(stride) * v.height, '\0');
    for (uint32_t y = 0; y < v.height; ++y) {
        // Row y from the top is stored at y when top-down, otherwise at height-1-y, so the bottom
        // row comes first.
        const uint32_t stored = v.topDown ? y : v.height - 1 - y;
        char* row = rows.data() + static_cast<size_t>(stored) * stride;
        for (uint32_t x = 0; x < v.width; ++x) {
            const uint32_t p = pixel(x, y);
            // Bytes go out low first, so 24-bit 0x00RRGGBB is stored B, G, R. Other bit counts
            // leave the row zero.
            switch (v.bitCount) {
            case 8:
                row[x] = static_cast<char>(p & 0xFF);
                break;
            case 16:
                row[2 * x] = static_cast<char>(p & 0xFF);
                row[2 * x + 1] = static_cast<char>((p >> 8) & 0xFF);
                break;
            case 24:
                for (int b = 0; b < 3; ++b)
                    row[3 * x + b] = static_cast<char>((p >> (8 * b)) & 0xFF);
                break;
            case 32:
                for (int b = 0; b < 4; ++b)
                    row[4 * x + b] = static_cast<char>((p >> (8 * b)) & 0xFF);
                break;
            default:
                break;
            }
        }
    }
    return rows;
}

std::string UnfinishedCapture(uint32_t width, uint32_t height, uint32_t frames)
{
    VideoStream v;
    v.width = width;
    v.height = height;
    // length 0 makes avih and strh report 0 frames. index false leaves out idx1 and the has-index
    // flag.
    v.length = 0;
    v.index = false;
    std::vector<Chunk> chunks;
    for (uint32_t c = 0; c < frames; ++c)
        chunks.push_back({PackRows(v, [c](uint32_t x, uint32_t y) { return (x + c) << 16 | (y & 0xFF) << 8 | (c & 0xFF); })});
    return Make(v, chunks);
}

std::string DamageChunks(std::string b, const std::vector<uint32_t>& chunks, bool whole)
{
    const auto get32 = [&b](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                     static_cast<uint8_t>(b[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
    };
    // Takes the first "movi" bytes anywhere in the file. The walk starts just after them, on the
    // first chunk header.
    size_t at = b.find("movi");
    if (at == std::string::npos)
        return b;
    uint32_t chunk = 0;
    // Each step reads an 8-byte header. The walk stops at idx1, at a chunk running past the end,
    // or when no full header remains.
    for (at += 4; at + 8 <= b.size();) {
        const uint32_t size = get32(at + 4);
        if (b.compare(at, 4, "idx1") == 0 || at + 8 + size > b.size())
            break;
        // Only ids starting "00" are counted. When Make adds audio, stream 0 is the audio stream.
        if (b.compare(at, 2, "00") == 0) {
            if (std::find(chunks.begin(), chunks.end(), chunk) != chunks.end()) {
                char* data = b.data() + at + 8;
                if (whole)
                    std::fill(data, data + size, static_cast<char>(0xAA));
                else
                    for (uint32_t i = size / 2; i < size / 2 + 6 && i < size; ++i)
                        data[i] = static_cast<char>(~data[i]);
            }
            ++chunk;
        }
        // Skips the header, the data and any pad byte after odd data.
        at += 8 + size + (size & 1);
    }
    return b;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False if opening or writing failed.
    return bool(out);
}

}  // namespace avi_writer
