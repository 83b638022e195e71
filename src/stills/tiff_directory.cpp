#include "stills/tiff_directory.h"

#include <algorithm>

namespace stills {

namespace {

enum FieldType : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

constexpr size_t kEntryBytes = 12;

void Append16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Out-of-line values start at even offsets.
size_t Padded(size_t size) { return size + (size & 1u); }

}  // namespace

void TiffDirectory::Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value)
{
    fields_.push_back({tag, type, count, std::move(value)});
}

void TiffDirectory::Short(uint16_t tag, uint16_t value) { Shorts(tag, std::span(&value, 1)); }

void TiffDirectory::Shorts(uint16_t tag, std::span<const uint16_t> values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (uint16_t v : values)
        Append16(bytes, v);
    Add(tag, kShort, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TiffDirectory::Long(uint16_t tag, uint32_t value) { Longs(tag, std::span(&value, 1)); }

void TiffDirectory::Longs(uint16_t tag, std::span<const uint32_t> values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 4);
    for (uint32_t v : values)
        Append32(bytes, v);
    Add(tag, kLong, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TiffDirectory::Rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    std::vector<uint8_t> bytes;
    Append32(bytes, numerator);
    Append32(bytes, denominator);
    Add(tag, kRational, 1, std::move(bytes));
}

void TiffDirectory::Ascii(uint16_t tag, std::string_view text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    const auto count = static_cast<uint32_t>(bytes.size());
    Add(tag, kAscii, count, std::move(bytes));
}

void TiffDirectory::Undefined(uint16_t tag, std::span<const uint8_t> bytes)
{
    Add(tag, kUndefined, static_cast<uint32_t>(bytes.size()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

size_t TiffDirectory::Size() const
{
    size_t size = 2 + kEntryBytes * fields_.size() + 4;
    for (const Field& f : fields_)
        if (f.value.size() > 4)
            size += Padded(f.value.size());
    return size;
}

void TiffDirectory::AppendTo(std::vector<uint8_t>& out, uint32_t at) const
{
    std::vector<const Field*> sorted;
    for (const Field& f : fields_)
        sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Field* a, const Field* b) { return a->tag < b->tag; });

    // Where each out-of-line value goes: after the directory, in the order given.
    std::vector<uint32_t> offsets(fields_.size(), 0);
    uint32_t next = at + static_cast<uint32_t>(2 + kEntryBytes * fields_.size() + 4);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].value.size() > 4) {
            offsets[i] = next;
            next += static_cast<uint32_t>(Padded(fields_[i].value.size()));
        }
    }

    out.reserve(out.size() + Size());
    Append16(out, static_cast<uint16_t>(fields_.size()));
    for (const Field* f : sorted) {
        Append16(out, f->tag);
        Append16(out, f->type);
        Append32(out, f->count);
        if (f->value.size() > 4) {
            Append32(out, offsets[static_cast<size_t>(f - fields_.data())]);
        } else {
            // A value that fits is left-justified in the four bytes.
            out.insert(out.end(), f->value.begin(), f->value.end());
            out.insert(out.end(), 4 - f->value.size(), 0);
        }
    }
    Append32(out, 0);  // no next directory
    for (const Field& f : fields_) {
        if (f.value.size() > 4) {
            out.insert(out.end(), f.value.begin(), f.value.end());
            out.insert(out.end(), Padded(f.value.size()) - f.value.size(), 0);
        }
    }
}

}  // namespace stills
