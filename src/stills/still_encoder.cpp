#include "stills/still_encoder.h"

#include "stills/jpeg_still.h"
#include "stills/png_still.h"
#include "stills/tiff_deflate_still.h"
#include "stills/uncompressed_tiff_still.h"

#include <exception>
#include <new>

namespace stills {

bool EncodeStill(const StillImage& image, const StillSettings& settings, const StillText* text,
                 std::vector<uint8_t>& out, std::string& error, int threads)
{
    out.clear();
    if (!image.rows) {
        error = "no pixels to encode";
        return false;
    }
    if (image.bitsPerSample != 8 && image.bitsPerSample != 16) {
        error = "stills have 8 or 16 bits a sample, not " + std::to_string(image.bitsPerSample);
        return false;
    }
    const StillText* written = text && !text->Empty() ? text : nullptr;
    try {
        switch (settings.format) {
        case StillFormatId::Tiff:
            return EncodeUncompressedTiff(image, written, out, error);
        case StillFormatId::TiffDeflate:
            return EncodeTiffDeflate(image, written, out, error, threads);
        case StillFormatId::Png:
            return EncodePng(image, written, out, error);
        case StillFormatId::Jpeg:
            return EncodeJpeg(image, settings.quality, settings.chroma, written, out, error);
        }
        error = "unknown still format";
    } catch (const std::bad_alloc&) {
        error = "out of memory for the " + std::string(FormatOf(settings.format).title) + " still";
    } catch (const std::exception& e) {
        error = e.what();  // the colour profile could not be made
    }
    out.clear();
    return false;
}

}  // namespace stills
