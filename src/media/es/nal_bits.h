// Reading the fields of an H.264 or HEVC NAL unit's first bytes: the bytes without their
// emulation prevention (00 00 03 -> 00 00), and an MSB-first bit reader with Exp-Golomb codes
// that never reads past its bytes (a field past the end reads as a failure, not as zeros).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace media::es {

// `nal` with each emulation prevention byte removed, at most `limit` bytes of it.
void Unescape(std::span<const uint8_t> nal, size_t limit, std::vector<uint8_t>& out);

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // `n` bits (0 to 32); 0 with Failed() set when they run past the end.
    uint32_t Bits(int n);
    bool Bit() { return Bits(1) != 0; }
    void Skip(size_t n);
    // ue(v) and se(v); codes longer than 31 bits fail.
    uint32_t Ue();
    int32_t Se();
    bool Failed() const { return m_failed; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;  // in bits
    bool m_failed = false;
};

}  // namespace media::es
