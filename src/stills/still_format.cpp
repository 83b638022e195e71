#include "stills/still_format.h"

#include "stills/write_tiff.h"

#include <array>
#include <cctype>

namespace stills {

namespace {

constexpr std::string_view kTiffExtensions[] = {"tif", "tiff"};
constexpr std::string_view kPngExtensions[] = {"png"};
constexpr std::string_view kJpegExtensions[] = {"jpg", "jpeg"};

constexpr std::array kFormats = {
    StillFormat{StillFormatId::Tiff, "tiff", "TIFF", kTiffExtensions, true, true},
    StillFormat{StillFormatId::TiffDeflate, "tiff-deflate", "TIFF, Deflate", kTiffExtensions, true, false},
    StillFormat{StillFormatId::Png, "png", "PNG", kPngExtensions, true, false},
    StillFormat{StillFormatId::Jpeg, "jpeg", "JPEG", kJpegExtensions, false, false},
};

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::span<const StillFormat> StillFormats() { return kFormats; }

const StillFormat& FormatOf(StillFormatId id)
{
    for (const StillFormat& f : kFormats)
        if (f.id == id)
            return f;
    return kFormats.front();
}

const StillFormat* FormatNamed(std::string_view name)
{
    for (const StillFormat& f : kFormats)
        if (f.name == name)
            return &f;
    return nullptr;
}

const StillFormat* FormatOfExtension(std::string_view extension)
{
    for (const StillFormat& f : kFormats)
        for (std::string_view e : f.extensions)
            if (SameLetters(e, extension))
                return &f;
    return nullptr;
}

std::string ExtensionOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string FormatNamesText()
{
    std::string text;
    for (size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0)
            text += i + 1 == kFormats.size() ? " or " : ", ";
        text += kFormats[i].name;
    }
    return text;
}

std::optional<uint64_t> KnownStillSize(StillFormatId id, uint32_t width, uint32_t height, int bitsPerSample)
{
    if (!FormatOf(id).sizeKnownBeforeWriting)
        return std::nullopt;
    if (width > 0xFFFFu || height > 0xFFFFu ||
        3ull * static_cast<uint64_t>(bitsPerSample / 8) * width * height > 0xFFFFFFFFull)
        return std::nullopt;
    return TiffFileSize(width, height, bitsPerSample);
}

std::optional<uint64_t> KnownStillSize(const StillSettings& settings, uint32_t width, uint32_t height,
                                       int bitsPerSample)
{
    if (settings.provenance || settings.colour.Described())
        return std::nullopt;
    return KnownStillSize(settings.format, width, height, bitsPerSample);
}

}  // namespace stills
