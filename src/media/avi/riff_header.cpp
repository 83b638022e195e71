#include "media/avi/riff_header.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

namespace media::avi {

namespace {

// Reads `n` bytes at `offset`; returns how many were read.
using ReadAt = std::function<size_t(uint64_t offset, size_t n, uint8_t* out)>;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kStrh = FourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = FourCC('s', 't', 'r', 'f');
constexpr uint32_t kDmlh = FourCC('d', 'm', 'l', 'h');
constexpr uint32_t kPads = FourCC('p', 'a', 'd', 's');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kIndx = FourCC('i', 'n', 'd', 'x');
constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kAvix = FourCC('A', 'V', 'I', 'X');
constexpr uint32_t kRec = FourCC('r', 'e', 'c', ' ');

// Nesting and chunk-count limits keep a damaged header from running long.
constexpr int kMaxDepth = 8;
constexpr int kMaxChunks = 100000;

uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// The end of a list of `size` bytes of data starting at `dataAt`: a size that runs past the end
// of the file, or 0 (what a recorder writes first and fixes when it finishes), reaches to the
// end of the file.
uint64_t ListEnd(uint64_t dataAt, uint64_t size, uint64_t fileSize)
{
    return size == 0 || dataAt + size > fileSize ? fileSize : dataAt + size;
}

class HeaderParser {
public:
    HeaderParser(ReadAt read, uint64_t fileSize) : m_read(std::move(read)), m_fileSize(fileSize) {}

    // Walks the chunks in [begin, end). Returns false at the movi list (the header ends there).
    bool Walk(uint64_t begin, uint64_t end, int depth)
    {
        uint64_t at = begin;
        while (at + 8 <= end && m_chunks++ < kMaxChunks) {
            uint8_t head[12];
            if (m_read(at, 8, head) != 8)
                return false;
            const uint32_t id = U32(head);
            const uint64_t size = U32(head + 4);
            const uint64_t dataAt = at + 8;
            const uint64_t dataEnd = std::min<uint64_t>(dataAt + size, end);
            if (id == kList) {
                if (m_read(dataAt, 4, head + 8) != 4)
                    return false;
                if (U32(head + 8) == kMovi) {
                    m_moviEnd = dataAt + size + (size & 1);
                    m_header.moviLists.emplace_back(dataAt + 4, ListEnd(dataAt, size, m_fileSize));
                    return false;
                }
                if (depth < kMaxDepth && !Walk(dataAt + 4, dataEnd, depth + 1))
                    return false;
            } else {
                Chunk(id, dataAt, dataEnd - dataAt);
            }
            at = dataAt + size + (size & 1);
        }
        return true;
    }

    RiffHeader& Result() { return m_header; }

    // The movi lists of the OpenDML parts (RIFF 'AVIX') that follow the first RIFF at `at`.
    void FindExtensions(uint64_t at)
    {
        for (int parts = 0; at + 24 <= m_fileSize && parts < kMaxChunks; ++parts) {
            uint8_t head[24];
            if (m_read(at, 24, head) != 24 || U32(head) != kRiff || U32(head + 8) != kAvix)
                return;
            const uint64_t size = U32(head + 4);
            // Its first chunk is the movi list.
            if (U32(head + 12) == kList && U32(head + 20) == kMovi)
                m_header.moviLists.emplace_back(at + 24, ListEnd(at + 20, U32(head + 16), m_fileSize));
            if (size == 0)
                return;
            at += 8 + size + (size & 1);
        }
    }

    // Counts the entries of the legacy index (idx1) that follows the movi list, per stream:
    // each entry is one chunk, null chunks included (palette changes excluded).
    void CountIndex(uint64_t riffEnd)
    {
        uint8_t head[8];
        if (m_moviEnd == 0 || m_read(m_moviEnd, 8, head) != 8 || U32(head) != kIdx1)
            return;
        const uint64_t begin = m_moviEnd + 8;
        const uint64_t end = std::min<uint64_t>(begin + U32(head + 4), riffEnd);
        std::vector<uint32_t> counts(100, 0);
        // Read in blocks of up to 4096 entries (a small index in one).
        std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(16 * 4096, end > begin ? (end - begin) / 16 * 16 : 0)));
        for (uint64_t at = begin; at + 16 <= end;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), (end - at) / 16 * 16));
            const size_t got = m_read(at, want, block.data()) / 16 * 16;
            if (got == 0)
                break;
            for (size_t i = 0; i < got; i += 16) {
                const uint8_t* e = block.data() + i;
                if (e[0] < '0' || e[0] > '9' || e[1] < '0' || e[1] > '9' || (e[2] == 'p' && e[3] == 'c'))
                    continue;
                ++counts[static_cast<size_t>((e[0] - '0') * 10 + (e[1] - '0'))];
            }
            at += got;
        }
        m_header.indexChunks = std::move(counts);
    }

private:
    void Chunk(uint32_t id, uint64_t at, uint64_t size)
    {
        uint8_t data[64] = {};
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, sizeof data));
        if (id == kStrh) {
            if (want < 40 || m_read(at, want, data) != want)
                return;
            RiffStreamHeader s;
            s.fccType = U32(data);
            if (s.fccType == kPads)
                return;
            s.fccHandler = U32(data + 4);
            s.dwScale = U32(data + 20);
            s.dwRate = U32(data + 24);
            s.dwStart = U32(data + 28);
            s.dwLength = U32(data + 32);
            if (want >= 56) {
                s.hasFrame = true;
                s.left = I16(data + 48);
                s.top = I16(data + 50);
                s.right = I16(data + 52);
                s.bottom = I16(data + 54);
            }
            m_header.streams.push_back(s);
        } else if (id == kStrf) {
            if (m_header.streams.empty() || want < 12 || m_read(at, 12, data) != 12)
                return;
            RiffStreamHeader& s = m_header.streams.back();
            s.hasFormat = true;
            s.biWidth = static_cast<int32_t>(U32(data + 4));
            s.biHeight = static_cast<int32_t>(U32(data + 8));
        } else if (id == kDmlh) {
            if (want >= 4 && m_read(at, 4, data) == 4)
                m_header.odmlTotalFrames = U32(data);
        } else if (id == kIndx) {
            SuperIndex(at, size);
        }
    }

    // An OpenDML super index: entries of {offset, size, frames} of the standard index chunks
    // of its stream. Only the chunks that lie inside the file count.
    void SuperIndex(uint64_t at, uint64_t size)
    {
        uint8_t head[24];
        if (m_header.streams.empty() || size < 24 || m_read(at, 24, head) != 24)
            return;
        const unsigned longsPerEntry = head[0] | head[1] << 8;
        if (longsPerEntry != 4 || head[3] != 0)  // not an index of indexes
            return;
        const uint64_t entries = std::min<uint64_t>(U32(head + 4), (size - 24) / 16);
        std::vector<uint8_t> table(static_cast<size_t>(std::min<uint64_t>(entries, 1u << 16) * 16));
        if (!table.empty() && m_read(at + 24, table.size(), table.data()) != table.size())
            return;
        uint64_t frames = 0;
        for (size_t i = 0; i < table.size(); i += 16) {
            const uint64_t offset = U64(table.data() + i);
            if (offset != 0 && offset + U32(table.data() + i + 8) <= m_fileSize)
                frames += U32(table.data() + i + 12);
        }
        m_header.streams.back().odmlIndexFrames = frames;
    }

    ReadAt m_read;
    uint64_t m_fileSize;
    int m_chunks = 0;
    uint64_t m_moviEnd = 0;
    RiffHeader m_header;
};

std::optional<RiffHeader> Parse(const ReadAt& read, uint64_t fileSize)
{
    uint8_t head[12];
    if (read(0, 12, head) != 12)
        return std::nullopt;
    if (U32(head) != FourCC('R', 'I', 'F', 'F') || U32(head + 8) != FourCC('A', 'V', 'I', ' '))
        return std::nullopt;
    const uint64_t riffSize = U32(head + 4);
    // A RIFF size of 0 or past the end (a capture never finished): the file's end.
    const uint64_t riffEnd = ListEnd(8, riffSize, fileSize);
    HeaderParser parser(read, fileSize);
    parser.Walk(12, riffEnd, 0);
    parser.CountIndex(riffEnd);
    parser.FindExtensions(riffEnd + (riffEnd & 1));
    if (parser.Result().streams.empty())
        return std::nullopt;
    return std::move(parser.Result());
}

}  // namespace

ByteSource FileBytes(const std::string& path)
{
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in)
        return {};
    in->seekg(0, std::ios::end);
    const std::streamoff size = in->tellg();
    if (size <= 0)
        return {};
    ByteSource file;
    file.size = static_cast<uint64_t>(size);
    file.read = [in, size](uint64_t offset, size_t n, uint8_t* out) -> size_t {
        if (offset >= static_cast<uint64_t>(size))
            return 0;
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<size_t>(in->gcount());
    };
    return file;
}

ByteSource MemoryBytes(std::string_view bytes)
{
    ByteSource memory;
    memory.size = bytes.size();
    memory.read = [bytes](uint64_t offset, size_t n, uint8_t* out) -> size_t {
        if (offset >= bytes.size())
            return 0;
        const size_t got = std::min<size_t>(n, bytes.size() - static_cast<size_t>(offset));
        if (got > 0)
            std::memcpy(out, bytes.data() + offset, got);
        return got;
    };
    return memory;
}

std::optional<RiffHeader> ReadRiffHeader(const ByteSource& file)
{
    if (file.size == 0)
        return std::nullopt;
    return Parse(file.read, file.size);
}

std::optional<RiffHeader> ReadRiffHeader(const std::string& path) { return ReadRiffHeader(FileBytes(path)); }

std::optional<RiffHeader> ParseRiffHeader(const std::string& bytes) { return ReadRiffHeader(MemoryBytes(bytes)); }

namespace {

bool IsStreamData(const uint8_t* id)
{
    return id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && !(id[2] == 'p' && id[3] == 'c');
}

// Calls `chunk(stream, position, size)` for every data chunk of every stream in the movi lists
// ('##db', '##dc', '##wb', ..., not palette changes), in 'rec ' lists too, in file order, up to
// the first chunk cut off by the end of the file, or until `report` (when given) says the walk
// is cancelled; the chunk cut off, when it is a data chunk with some of its data in the file,
// goes to `cut` (when given).
void WalkMoviChunks(const ByteSource& file, const RiffHeader& header,
                    const std::function<void(unsigned, uint64_t, uint32_t)>& chunk,
                    std::optional<CutChunk>* cut = nullptr, PassReport* report = nullptr)
{
    const uint64_t fileSize = file.size;
    const auto read = [&file](uint64_t offset, uint8_t* out, size_t n) { return file.read(offset, n, out) == n; };
    // Walks [begin, end); returns false at a chunk cut off by the end of the file.
    const std::function<bool(uint64_t, uint64_t, int)> walk = [&](uint64_t begin, uint64_t end, int depth) {
        for (uint64_t at = begin; at + 8 <= end;) {
            if (report && !report->At(static_cast<int64_t>(at)))
                return false;
            uint8_t head[12];
            if (!read(at, head, 8))
                return false;
            const uint64_t size = U32(head + 4);
            const uint64_t dataAt = at + 8;
            if (dataAt + size > fileSize) {
                // Cut off: not a chunk, though the decoder may make something of what it holds.
                if (cut && IsStreamData(head) && dataAt < fileSize)
                    *cut = CutChunk{static_cast<unsigned>((head[0] - '0') * 10 + (head[1] - '0')),
                                    MoviChunk{at, static_cast<uint32_t>(size)}};
                return false;
            }
            if (U32(head) == kList) {
                if (size >= 4 && depth < 2 && read(dataAt, head + 8, 4) && U32(head + 8) == kRec &&
                    !walk(dataAt + 4, dataAt + size, depth + 1))
                    return false;
            } else if (IsStreamData(head)) {
                chunk(static_cast<unsigned>((head[0] - '0') * 10 + (head[1] - '0')), at, static_cast<uint32_t>(size));
            }
            at = dataAt + size + (size & 1);
        }
        return true;
    };
    for (const auto& [begin, end] : header.moviLists)
        if (!walk(begin, std::min(end, fileSize), 0))
            break;
}

}  // namespace

std::vector<uint32_t> CountMoviChunks(const ByteSource& file, const RiffHeader& header, std::optional<CutChunk>* cut,
                                      const OpenControl& control)
{
    std::vector<uint32_t> counts(100, 0);
    if (cut)
        cut->reset();
    PassReport report(control, static_cast<int64_t>(file.size));
    WalkMoviChunks(file, header, [&](unsigned stream, uint64_t, uint32_t) { ++counts[stream]; }, cut, &report);
    return counts;
}

std::vector<uint32_t> CountMoviChunks(const std::string& path, const RiffHeader& header, std::optional<CutChunk>* cut,
                                      const OpenControl& control)
{
    return CountMoviChunks(FileBytes(path), header, cut, control);
}

std::vector<MoviChunk> StreamChunks(const ByteSource& file, const RiffHeader& header, unsigned number)
{
    std::vector<MoviChunk> chunks;
    WalkMoviChunks(file, header, [&](unsigned stream, uint64_t position, uint32_t size) {
        if (stream == number)
            chunks.push_back({position, size});
    });
    return chunks;
}

std::vector<MoviChunk> StreamChunks(const std::string& path, const RiffHeader& header, unsigned number)
{
    return StreamChunks(FileBytes(path), header, number);
}

}  // namespace media::avi
