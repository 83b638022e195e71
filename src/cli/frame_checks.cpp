#include "frame_checks.h"

#include "exit_status.h"
#include "stills/frame_file_name.h"
#include "stills/still_format.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool CheckStillSize(const media::VideoFacts& facts)
{
    return CheckStillSize(facts.storedWidth, facts.storedHeight, 8);
}

bool CheckStillSize(uint32_t width, uint32_t height, int bitsPerSample)
{
    if (width <= 0xFFFFu && height <= 0xFFFFu &&
        3ull * static_cast<uint64_t>(bitsPerSample / 8) * width * height <= 0xFFFFFFFFull)
        return true;
    Fail(kExitFailure, std::string(bitsPerSample > 8 ? "16-bit stills" : "frames") + " of " + std::to_string(width) +
                           " x " + std::to_string(height) +
                           " pixels do not fit a TIFF still (at most 65535 pixels each way and "
                           "4 GB of pixels)");
    return false;
}

namespace {

// "25 frames a second (rate 25, scale 1)"
std::string DescribeRate(const media::VideoFacts& facts)
{
    return FormatFps(facts.Fps()) + " frames a second (rate " + std::to_string(facts.rate.num) +
           ", scale " + std::to_string(facts.rate.den) + ")";
}

}  // namespace

bool CheckNamingRate(const std::string& file, const media::VideoFacts& facts, size_t clocks)
{
    // A variable-rate stream's frames are named by when they are presented, where that is
    // known of every frame; others by the rate.
    const bool clocked = facts.variableRate && clocks >= facts.frames;
    if (clocked || IsNamingRate(facts.Fps()))
        return true;
    const bool tooLow = !(facts.Fps() >= 1.0);
    Fail(kExitFailure, "the frame rate of '" + file + "', " + DescribeRate(facts) +
                           ", cannot name frames: " +
                           (tooLow ? "it is below 1 frame a second"
                                   : "it is 33554432 frames a second or more"));
    return false;
}

bool CheckSavingRate(const std::string& file, const media::VideoFacts& facts)
{
    if (facts.variableRate || facts.Fps() >= 1.0)
        return true;
    Fail(kExitFailure, "no frame of '" + file + "' is saved: its frame rate, " +
                           DescribeRate(facts) + ", is below 1 frame a second");
    return false;
}

const char* OtherImageFormat(const std::string& path)
{
    static constexpr struct {
        const char* extension;  // lower case
        const char* format;
    } kFormats[] = {
        {"bmp", "BMP"}, {"gif", "GIF"}, {"webp", "WebP"}, {"ppm", "PPM"}, {"exr", "OpenEXR"},
    };
    const std::string extension = stills::ExtensionOf(path);
    for (const auto& known : kFormats)
        if (extension == known.extension)
            return known.format;
    return nullptr;
}

bool CheckStillFileName(const std::string& out)
{
    const char* format = OtherImageFormat(out);
    if (!format)
        return true;
    const char* article = std::strchr("AEIOU", format[0]) ? "an " : "a ";
    Fail(kExitUsage, "'" + out + "' names " + article + format +
                         " file; frame writes TIFF only (name it .tif or .tiff)");
    return false;
}

bool CheckOutputFolder(const std::string& folder)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            Fail(kExitFailure, "output folder '" + folder + "' does not exist");
        else
            Fail(kExitFailure, "output folder '" + folder + "' cannot be reached: " + SystemReason());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Fail(kExitFailure, "output folder '" + folder + "' is not a folder");
        return false;
    }
    return true;
}

std::string SystemReason()
{
    return errno != 0 ? std::strerror(errno) : "unknown error";
}
