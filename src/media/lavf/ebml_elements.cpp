#include "media/lavf/ebml_elements.h"

#include <bit>
#include <cstring>

namespace media::lavf::ebml {

namespace {

// The length a number's first byte states (1 to 8), 0 for a first byte of 0.
unsigned LengthOf(uint8_t first) { return first ? static_cast<unsigned>(std::countl_zero(first)) + 1 : 0; }

}  // namespace

unsigned ParseVint(const uint8_t* bytes, size_t available, unsigned maxLength, uint64_t& value)
{
    if (available == 0)
        return 0;
    const unsigned length = LengthOf(bytes[0]);
    if (length == 0 || length > maxLength || length > available)
        return 0;
    value = bytes[0] & (0xFFu >> length);
    for (unsigned i = 1; i < length; ++i)
        value = value << 8 | bytes[i];
    return length;
}

bool ReadElement(const ByteSource& file, uint64_t at, Element& element)
{
    uint8_t head[12];
    const uint64_t size = file.Size();
    if (at >= size)
        return false;
    const size_t available = static_cast<size_t>(size - at < sizeof head ? size - at : sizeof head);
    if (!file.ReadAt(at, head, available))
        return false;
    const unsigned idLength = LengthOf(head[0]);
    if (idLength == 0 || idLength > 4 || idLength > available)
        return false;
    uint32_t id = 0;
    for (unsigned i = 0; i < idLength; ++i)
        id = id << 8 | head[i];
    uint64_t dataSize = 0;
    const unsigned sizeLength = ParseVint(head + idLength, available - idLength, 8, dataSize);
    if (sizeLength == 0)
        return false;
    element.id = id;
    element.at = at;
    element.data = at + idLength + sizeLength;
    // All value bits set, whatever the length: the size is not known.
    element.unknownSize = dataSize + 1 == uint64_t{1} << (7 * sizeLength);
    element.size = element.unknownSize ? 0 : dataSize;
    return true;
}

bool ReadUnsigned(const ByteSource& file, const Element& element, uint64_t& value)
{
    if (element.unknownSize || element.size > 8)
        return false;
    uint8_t bytes[8];
    if (!file.ReadAt(element.data, bytes, static_cast<size_t>(element.size)))
        return false;
    value = 0;
    for (uint64_t i = 0; i < element.size; ++i)
        value = value << 8 | bytes[i];
    return true;
}

bool ReadFloat(const ByteSource& file, const Element& element, double& value)
{
    if (element.unknownSize || (element.size != 0 && element.size != 4 && element.size != 8))
        return false;
    if (element.size == 0)
        return true;
    uint64_t bits = 0;
    if (!ReadUnsigned(file, element, bits))
        return false;
    if (element.size == 4) {
        const auto narrow = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &narrow, sizeof f);
        value = f;
    } else {
        std::memcpy(&value, &bits, sizeof value);
    }
    return true;
}

bool ReadString(const ByteSource& file, const Element& element, size_t maxSize, std::string& value)
{
    if (element.unknownSize || element.size > maxSize)
        return false;
    value.assign(static_cast<size_t>(element.size), '\0');
    if (!file.ReadAt(element.data, value.data(), value.size()))
        return false;
    value.resize(std::strlen(value.c_str()));
    return true;
}

}  // namespace media::lavf::ebml
