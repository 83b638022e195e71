#include "stills/exif_text.h"

#include "stills/tiff_directory.h"

#include <string_view>

namespace stills {

namespace {

constexpr uint8_t kIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};
// APP1's length field counts itself and what follows, up to 65,535.
constexpr size_t kMaxSegmentLength = 0xFFFF;
constexpr uint32_t kDirectoryOffset = 8;  // IFD0 right after the TIFF header

TiffDirectory Directory(std::string_view description, std::string_view software)
{
    TiffDirectory directory;
    if (!description.empty())
        directory.Ascii(270, description);
    if (!software.empty())
        directory.Ascii(305, software);
    return directory;
}

size_t SegmentLength(const TiffDirectory& directory)
{
    return 2 + sizeof kIdentifier + kDirectoryOffset + directory.Size();
}

// `text` cut to `size` bytes or fewer, never inside a UTF-8 character.
std::string_view CutAtCharacter(std::string_view text, size_t size)
{
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<uint8_t>(text[size]) & 0xC0u) == 0x80u)
        --size;  // text[size] continues a character: the cut goes before that character
    return text.substr(0, size);
}

}  // namespace

std::vector<uint8_t> ExifSegment(const StillText& text)
{
    if (text.Empty())
        return {};
    std::string_view description = text.description;
    std::string_view software = text.software;
    // The description gives way first, then the software. A byte more than the excess goes, as
    // a value's length is rounded up to an even number.
    for (size_t length; (length = SegmentLength(Directory(description, software))) > kMaxSegmentLength;) {
        std::string_view& cut = description.empty() ? software : description;
        const size_t excess = length - kMaxSegmentLength + 1;
        cut = CutAtCharacter(cut, cut.size() > excess ? cut.size() - excess : 0);
    }
    const TiffDirectory directory = Directory(description, software);

    const size_t segmentLength = SegmentLength(directory);
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(segmentLength >> 8),
                                    static_cast<uint8_t>(segmentLength)};
    segment.insert(segment.end(), std::begin(kIdentifier), std::end(kIdentifier));
    const uint8_t tiffHeader[] = {'I', 'I', 42, 0, kDirectoryOffset, 0, 0, 0};
    segment.insert(segment.end(), std::begin(tiffHeader), std::end(tiffHeader));
    directory.AppendTo(segment, kDirectoryOffset);
    return segment;
}

}  // namespace stills
