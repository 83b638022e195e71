// The header list of an AVI file read as it stands on disk: the stream headers (strh) with
// their exact rate, scale, start, length and frame rectangle, the start of each stream format
// (strf), the OpenDML total frame count and super indexes, the number of chunks that idx1
// lists per stream, and where the movi lists are.
// libavformat reduces rate/scale to a time base, replaces a zero rate and does not expose
// rcFrame, so these are read here.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media::avi {

struct RiffStreamHeader {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    bool hasFrame = false;  // the strh was long enough to hold rcFrame
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    bool hasFormat = false;  // a strf with at least a BITMAPINFOHEADER's size fields followed
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    // Frames that the stream's OpenDML super index (indx) lists, counting only the parts of it
    // that lie inside the file; empty when the stream has none.
    std::optional<uint64_t> odmlIndexFrames;
};

struct RiffHeader {
    std::vector<RiffStreamHeader> streams;  // in file order, as libavformat numbers them
    std::optional<uint32_t> odmlTotalFrames;
    // Chunks per stream number (0 ... 99) in the idx1 index, null chunks included; empty when
    // the file has no idx1. libavformat keeps no entry for a null chunk, so the null chunks
    // after a stream's last chunk with data are known only from this count.
    std::vector<uint32_t> indexChunks;
    // Where the movi lists are: the first RIFF's, and those of the OpenDML RIFF 'AVIX' parts.
    // A list whose size runs past the end of the file (a capture that was never finished)
    // reaches to the end of the file.
    std::vector<std::pair<uint64_t, uint64_t>> moviLists;  // [begin, end) of each list's chunks
};

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Where a file's bytes are read from: the file on disk, or bytes in memory (tests, fuzzing).
struct ByteSource {
    uint64_t size = 0;
    // Reads up to `n` bytes at `offset` into `out`; returns how many it read.
    std::function<size_t(uint64_t offset, size_t n, uint8_t* out)> read;
};
// The file at `path` (of size 0, reading nothing, when it cannot be opened).
ByteSource FileBytes(const std::string& path);
// `bytes`, which must outlive the source.
ByteSource MemoryBytes(std::string_view bytes);

// Reads the header list of a RIFF AVI file. Empty when the file does not start with a RIFF
// 'AVI ' chunk or its headers cannot be read. Reads nothing of the movi list.
std::optional<RiffHeader> ReadRiffHeader(const ByteSource& file);
std::optional<RiffHeader> ReadRiffHeader(const std::string& path);
// The same from the file's bytes (for tests and for callers that hold them).
std::optional<RiffHeader> ParseRiffHeader(const std::string& bytes);

// One chunk of a stream as it lies in the movi lists: where its 8-byte chunk header starts, and
// the size of its data (0 for a null chunk).
struct MoviChunk {
    uint64_t position = 0;
    uint32_t size = 0;
};

// The data chunk at which the end of the file cuts the movi lists short: its header is whole,
// part of its data is there (a capture that stopped while writing it).
struct CutChunk {
    unsigned stream = 0;
    MoviChunk chunk;  // its size as its header states it
};

// Chunks per stream number (0 ... 99) that the movi lists of `header` hold, as the file at
// `path` has them: every data chunk of a stream ('##db', '##dc', '##wb', ... but not palette
// changes '##pc'), null chunks included, in 'rec ' lists too; a chunk cut off by the end of the
// file is not counted, but goes to `cut` when asked for (empty when the lists end cleanly).
// Walks the lists chunk by chunk: for files whose header and index cannot be trusted. Tells
// `control` how far the walk has come; a walk it cancels ends early (the counts then are those
// of the chunks walked).
std::vector<uint32_t> CountMoviChunks(const ByteSource& file, const RiffHeader& header,
                                      std::optional<CutChunk>* cut = nullptr, const OpenControl& control = {});
std::vector<uint32_t> CountMoviChunks(const std::string& path, const RiffHeader& header,
                                      std::optional<CutChunk>* cut = nullptr, const OpenControl& control = {});

// The chunks of stream `number` in the movi lists, in file order, counted as CountMoviChunks
// counts them.
std::vector<MoviChunk> StreamChunks(const ByteSource& file, const RiffHeader& header, unsigned number);
std::vector<MoviChunk> StreamChunks(const std::string& path, const RiffHeader& header, unsigned number);

}  // namespace media::avi
