// One TIFF image file directory, little-endian, with the values that do not fit its entries:
// what the TIFF writers and JPEG's EXIF block build their tags with. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace stills {

class TiffDirectory {
public:
    void Short(uint16_t tag, uint16_t value);
    void Shorts(uint16_t tag, std::span<const uint16_t> values);
    void Long(uint16_t tag, uint32_t value);
    void Longs(uint16_t tag, std::span<const uint32_t> values);
    void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    // ASCII, written with its terminating NUL; the bytes go as they are (UTF-8 is kept).
    void Ascii(uint16_t tag, std::string_view text);
    // UNDEFINED: bytes as they are (an ICC profile).
    void Undefined(uint16_t tag, std::span<const uint8_t> bytes);

    // Bytes AppendTo appends: the directory (its entry count, the entries sorted by tag and a
    // next-directory offset of zero) and the values that do not fit an entry.
    size_t Size() const;
    // Appends the directory, which lies at offset `at` (even) from the start of the TIFF
    // header, and after it the values that do not fit an entry's four bytes, each at an even
    // offset, in the order the fields were given.
    void AppendTo(std::vector<uint8_t>& out, uint32_t at) const;

private:
    struct Field {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> value;  // little-endian
    };
    void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value);

    std::vector<Field> fields_;
};

}  // namespace stills
