#include "stills/uncompressed_tiff_still.h"

#include "stills/icc_profile.h"
#include "stills/still_format.h"
#include "stills/tiff_text_header.h"

namespace stills {

bool EncodeUncompressedTiff(const StillImage& image, const StillText* text, std::vector<uint8_t>& out,
                            std::string& error)
{
    out.clear();
    if (!KnownStillSize(StillFormatId::Tiff, image.width, image.height, image.bitsPerSample)) {
        error = "an uncompressed TIFF holds up to 65535 x 65535 pixels and 4 GiB of them, not " +
                std::to_string(image.width) + " x " + std::to_string(image.height);
        return false;
    }
    const std::vector<uint8_t> header =
        UncompressedTiffHeader(image.width, image.height, image.bitsPerSample, text ? *text : StillText{},
                               IccProfileOf(image.colour));
    const size_t pixelBytes = image.RowBytes() * image.height;
    out.reserve(header.size() + pixelBytes);
    out.assign(header.begin(), header.end());
    out.insert(out.end(), image.rows, image.rows + pixelBytes);
    return true;
}

}  // namespace stills
