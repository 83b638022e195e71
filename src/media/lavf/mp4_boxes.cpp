#include "media/lavf/mp4_boxes.h"

namespace media::lavf::mp4 {

bool ReadBox(const ByteSource& bytes, uint64_t at, uint64_t end, Box& box)
{
    end = end < bytes.Size() ? end : bytes.Size();
    if (at > end || end - at < 8)
        return false;
    uint8_t head[16];
    if (!bytes.ReadAt(at, head, 8))
        return false;
    Fields f(std::string_view(reinterpret_cast<const char*>(head), 8));
    uint64_t size = f.U32();
    box.type = f.U32();
    box.at = at;
    box.payload = at + 8;
    if (size == 1) {
        if (end - at < 16 || !bytes.ReadAt(at + 8, head + 8, 8))
            return false;
        size = Fields(std::string_view(reinterpret_cast<const char*>(head + 8), 8)).U64();
        box.payload = at + 16;
    } else if (size == 0) {
        size = end - at;  // to the end of the parent
    }
    if (size < box.payload - at || size > end - at)
        return false;
    box.end = at + size;
    return true;
}

bool FindChild(const ByteSource& bytes, const Box& parent, uint32_t type, Box& child, uint64_t from)
{
    for (uint64_t at = from ? from : parent.payload; at <= parent.end && parent.end - at >= 8; at = child.end) {
        if (!ReadBox(bytes, at, parent.end, child))
            return false;
        if (child.type == type)
            return true;
    }
    return false;
}

int CountChildren(const ByteSource& bytes, const Box& parent, uint32_t type)
{
    int count = 0;
    Box child;
    for (uint64_t at = parent.payload; parent.end - at >= 8; at = child.end) {
        if (!ReadBox(bytes, at, parent.end, child))
            return -1;
        count += child.type == type ? 1 : 0;
    }
    return count;
}

void Fields::Skip(uint64_t n)
{
    if (!m_ok || n > m_bytes.size() - m_at)
        m_ok = false;
    else
        m_at += n;
}

uint64_t Fields::Take(unsigned n)
{
    if (!m_ok || n > m_bytes.size() - m_at) {
        m_ok = false;
        return 0;
    }
    uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value = value << 8 | static_cast<uint8_t>(m_bytes[m_at + i]);
    m_at += n;
    return value;
}

}  // namespace media::lavf::mp4
