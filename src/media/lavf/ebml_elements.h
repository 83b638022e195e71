// The elements of an EBML file (Matroska, WebM) read as they stand: each element's ID (one to
// four bytes, its length marker kept, as the Matroska IDs are written) and data size (one to
// eight bytes; all value bits set: unknown), and the numbers, floats and strings of small
// elements. Every read is checked against the file's size; nothing is read past what is asked.
#pragma once

#include "media/lavf/byte_source.h"

#include <cstdint>
#include <string>

namespace media::lavf::ebml {

// The element both the Segment's head and the block walk stop or start at.
inline constexpr uint32_t kCluster = 0x1F43B675;

struct Element {
    uint32_t id = 0;
    uint64_t at = 0;          // where its ID begins
    uint64_t data = 0;        // where its data begins
    uint64_t size = 0;        // its data size (when known)
    bool unknownSize = false;
    uint64_t End() const { return data + size; }
};

// Reads the header of the element at `at`. False when the file ends inside it or its ID or
// size is malformed (a first byte of 0, an ID longer than four bytes).
bool ReadElement(const ByteSource& file, uint64_t at, Element& element);

// An unsigned integer element of up to eight bytes (0 bytes: 0). False when longer.
bool ReadUnsigned(const ByteSource& file, const Element& element, uint64_t& value);
// A float element of 0 (`fallback` kept), 4 or 8 bytes. False for any other size.
bool ReadFloat(const ByteSource& file, const Element& element, double& value);
// A string element of at most `maxSize` bytes, up to its first NUL.
bool ReadString(const ByteSource& file, const Element& element, size_t maxSize, std::string& value);

// An EBML variable-size number at the front of `bytes` (at most `maxLength` of them, the
// marker taken off): its length in bytes, 0 when malformed or cut off.
unsigned ParseVint(const uint8_t* bytes, size_t available, unsigned maxLength, uint64_t& value);

}  // namespace media::lavf::ebml
