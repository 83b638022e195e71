// The still formats, one registry: every path that names, plans, writes or checks a still asks
// it (the batch of both programs, `frame` to a file or to standard output, the window's save,
// the free-space plan, --skip-existing, the name maker). The uncompressed TIFF comes first and
// is the default. Plain C++.
#pragma once

#include "stills/still_colour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stills {

enum class StillFormatId : uint8_t {
    Tiff,         // uncompressed 24- or 48-bit RGB TIFF, one strip, fixed 256-byte header
    TiffDeflate,  // RGB TIFF, Adobe Deflate with the horizontal predictor, strips of rows
    Png,          // RGB PNG, 8 or 16 bits a sample
    Jpeg,         // baseline JPEG, 8 bits a sample
};

// JPEG's chroma: kept whole (the colour is exact) or halved both ways.
enum class ChromaSampling : uint8_t { Full444, Half420 };

inline constexpr int kDefaultJpegQuality = 92;

// How stills are written: what the options of both programs choose.
struct StillSettings {
    StillFormatId format = StillFormatId::Tiff;
    int quality = kDefaultJpegQuality;  // JPEG: 1 to 100
    ChromaSampling chroma = ChromaSampling::Full444;
    bool provenance = false;  // write where each still came from into it
    // Name the stills by the source's own timecode ({source_timecode}) where the file states
    // one (the window's choice; the command line says it with --names).
    bool sourceTimecodeNames = false;
    // How the stills' samples are to be read: a kept HDR stream's primaries and transfer,
    // written into each still (an ICC profile; PNG's cICP too). Set for a run from its frame
    // source (StillColourOf), never chosen as an option; not described by default.
    StillColour colour{};

    bool operator==(const StillSettings&) const = default;
};

struct StillFormat {
    StillFormatId id;
    std::string_view name;   // as --format takes it: "tiff", "tiff-deflate", "png", "jpeg"
    std::string_view title;  // as a file dialog lists it: "TIFF", "PNG", ...
    // The extensions a file of this format may have (lower case, no dot); the first is the one
    // a name made for it gets.
    std::span<const std::string_view> extensions;
    bool takes16Bit;         // 16 bits a sample, as well as 8
    // The file's size follows from the picture's size alone (uncompressed): a file of that
    // size under a still's name is complete. Otherwise a still under its final name is
    // complete by construction (renamed onto it only when whole) and the size is estimated.
    bool sizeKnownBeforeWriting;

    std::string_view Extension() const { return extensions.front(); }
};

// Every format, the default first.
std::span<const StillFormat> StillFormats();
const StillFormat& FormatOf(StillFormatId id);
// The format `name` names (as --format takes it), or null.
const StillFormat* FormatNamed(std::string_view name);
// The format whose extensions hold `extension` (any case, no dot), or null. An extension that
// two formats share (.tif) gives the first, the uncompressed TIFF.
const StillFormat* FormatOfExtension(std::string_view extension);
// The extension of the last part of `path` (after its last '.' that is not its first
// character), lower case; empty when it has none.
std::string ExtensionOf(std::string_view path);
// "tiff, tiff-deflate, png or jpeg": the names, for messages and help.
std::string FormatNamesText();

// The size of the file a still of width x height pixels at `bitsPerSample` takes in a format
// whose size is known before writing (without text in it); nothing for the other formats, or
// for a picture the format cannot hold.
std::optional<uint64_t> KnownStillSize(StillFormatId id, uint32_t width, uint32_t height, int bitsPerSample);
// The same for stills written with `settings`: nothing also when they carry text (provenance)
// or a colour description, whose size the picture's alone does not give.
std::optional<uint64_t> KnownStillSize(const StillSettings& settings, uint32_t width, uint32_t height,
                                       int bitsPerSample);

}  // namespace stills
