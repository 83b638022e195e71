// The boxes of an ISO BMFF (MP4, QuickTime) file, read as they stand: each box's header (32-bit
// size, 64-bit size, or "to the end of its parent"), and the big-endian fields of a box read
// into memory. Every size is checked against the box's parent and the file: a box that states
// less than its own header or runs past its parent is malformed, never clamped.
#pragma once

#include "media/lavf/byte_source.h"

#include <cstdint>
#include <string_view>

namespace media::lavf::mp4 {

constexpr uint32_t BoxType(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}

// The top-level boxes more than one reader looks for.
inline constexpr uint32_t kMoov = BoxType("moov");
inline constexpr uint32_t kMoof = BoxType("moof");

struct Box {
    uint32_t type = 0;
    uint64_t at = 0;       // where its header begins
    uint64_t payload = 0;  // where its payload begins
    uint64_t end = 0;      // where it ends
    uint64_t PayloadSize() const { return end - payload; }
};

// Reads the header of the box at `at` inside a parent that ends at `end`. False when the header
// does not fit, states a size below its own length, or the box runs past `end`.
bool ReadBox(const ByteSource& bytes, uint64_t at, uint64_t end, Box& box);

// The first child of `parent` (whose bytes are `bytes`) of type `type`, from `from` on (the
// parent's payload when 0). False when there is none or a child before it is malformed. Fewer
// than 8 bytes left after the last child are padding, as libavformat takes them.
bool FindChild(const ByteSource& bytes, const Box& parent, uint32_t type, Box& child, uint64_t from = 0);

// Counts the children of `parent` of type `type`; -1 when a child is malformed.
int CountChildren(const ByteSource& bytes, const Box& parent, uint32_t type);

// The fields of a box's payload in memory, read front to back. A read past the end gives 0 and
// leaves the reader failed (Ok() false) for good.
class Fields {
public:
    explicit Fields(std::string_view bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    uint64_t Left() const { return m_ok ? m_bytes.size() - m_at : 0; }

    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    uint32_t U24() { return static_cast<uint32_t>(Take(3)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    uint64_t U64() { return Take(8); }
    void Skip(uint64_t n);

private:
    uint64_t Take(unsigned n);

    std::string_view m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace media::lavf::mp4
