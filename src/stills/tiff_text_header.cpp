#include "stills/tiff_text_header.h"

#include "stills/tiff_directory.h"

namespace stills {

namespace {

// Where the fixed header puts its directory, and the multiple its size is rounded up to.
constexpr uint32_t kDirectoryOffset = 20;
constexpr size_t kHeaderUnit = 256;

// The directory, its fields in the order the fixed header lays out its out-of-line values (the
// resolutions, the software, the bits of a sample), the description and the ICC profile after
// them; the entries themselves are sorted by tag. Only the strip's offset does not change its size.
TiffDirectory Directory(uint32_t width, uint32_t height, int bitsPerSample, const StillText& text,
                        std::span<const uint8_t> icc, uint32_t stripOffset)
{
    const auto bits = static_cast<uint16_t>(bitsPerSample);
    const uint64_t pixelBytes = 3ull * static_cast<uint64_t>(bitsPerSample / 8) * width * height;
    TiffDirectory directory;
    directory.Long(254, 1);  // NewSubfileType, as the fixed header has it
    directory.Long(256, width);
    directory.Long(257, height);
    directory.Short(259, 1);  // Compression: none
    directory.Short(262, 2);  // PhotometricInterpretation: RGB
    directory.Long(273, stripOffset);
    directory.Long(277, 3);       // SamplesPerPixel
    directory.Long(278, height);  // RowsPerStrip: one strip
    directory.Long(279, static_cast<uint32_t>(pixelBytes));
    directory.Rational(282, 200, 1);
    directory.Rational(283, 200, 1);
    directory.Short(296, 2);  // ResolutionUnit: inch
    directory.Ascii(305, text.software.empty() ? "Stillcutter" : text.software);
    const uint16_t bitsPerSampleValues[] = {bits, bits, bits};
    directory.Shorts(258, bitsPerSampleValues);
    if (!text.description.empty())
        directory.Ascii(270, text.description);
    if (!icc.empty())
        directory.Undefined(34675, icc);  // InterColorProfile
    return directory;
}

}  // namespace

std::vector<uint8_t> UncompressedTiffHeader(uint32_t width, uint32_t height, int bitsPerSample,
                                            const StillText& text, std::span<const uint8_t> icc)
{
    const size_t content = kDirectoryOffset + Directory(width, height, bitsPerSample, text, icc, 0).Size();
    const size_t headerSize = (content + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit;

    std::vector<uint8_t> header = {'I', 'I', 42, 0, kDirectoryOffset, 0, 0, 0};
    header.resize(kDirectoryOffset, 0);
    Directory(width, height, bitsPerSample, text, icc, static_cast<uint32_t>(headerSize))
        .AppendTo(header, kDirectoryOffset);
    header.resize(headerSize, 0);
    return header;
}

}  // namespace stills
