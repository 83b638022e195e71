#include "support/mp4_edit_list.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fixtures {

namespace {

constexpr size_t kNone = std::string::npos;

uint64_t Get(const std::string& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

void Put(std::string& b, size_t at, int bytes, uint64_t v)
{
    for (int i = bytes; i-- > 0; v >>= 8)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
}

// Where the first box of `type` starts in [begin, end), looked for depth first through the
// boxes that hold a track's edit list and media header; kNone when there is none.
size_t FindBox(const std::string& b, size_t begin, size_t end, const char* type)
{
    static const char* const kContainers[] = {"moov", "trak", "edts", "mdia"};
    for (size_t at = begin; at + 8 <= end;) {
        uint64_t size = Get(b, at, 4);
        size_t header = 8;
        if (size == 1 && at + 16 <= end) {
            size = Get(b, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at)
            return kNone;
        if (b.compare(at + 4, 4, type) == 0)
            return at;
        for (const char* container : kContainers) {
            if (b.compare(at + 4, 4, container) == 0) {
                const size_t inner = FindBox(b, at + header, at + static_cast<size_t>(size), type);
                if (inner != kNone)
                    return inner;
            }
        }
        at += static_cast<size_t>(size);
    }
    return kNone;
}

// The timescale of a movie or media header (mvhd, mdhd) starting at `box`.
uint64_t Timescale(const std::string& b, size_t box)
{
    const bool wide = b[box + 8] == 1;  // version 1: 64-bit times
    return Get(b, box + 12 + (wide ? 16 : 8), 4);
}

}  // namespace

std::string RetrimEditList(std::string mp4, double skip, double seconds)
{
    const size_t mvhd = FindBox(mp4, 0, mp4.size(), "mvhd");
    const size_t mdhd = FindBox(mp4, 0, mp4.size(), "mdhd");
    const size_t elst = FindBox(mp4, 0, mp4.size(), "elst");
    if (mvhd == kNone || mdhd == kNone || elst == kNone || Get(mp4, elst + 12, 4) < 1)
        return {};
    // An entry: segment duration (movie timescale), media time (media timescale), rate.
    const int field = mp4[elst + 8] == 1 ? 8 : 4;
    const size_t entry = elst + 16;
    const uint64_t mediaTime = Get(mp4, entry + static_cast<size_t>(field), field);
    Put(mp4, entry, field, static_cast<uint64_t>(std::llround(seconds * static_cast<double>(Timescale(mp4, mvhd)))));
    Put(mp4, entry + static_cast<size_t>(field), field,
        mediaTime + static_cast<uint64_t>(std::llround(skip * static_cast<double>(Timescale(mp4, mdhd)))));
    return mp4;
}

}  // namespace fixtures
