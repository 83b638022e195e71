#include "stills/still_provenance.h"

#include "stills/exact_seconds.h"

#include <numeric>
#include <optional>

namespace stills {

namespace {

constexpr int kRoundedDecimals = 9;

std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = '?';
    }
    return text;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ProvenanceTime(int64_t num, uint64_t den)
{
    if (den == 0)
        den = 1;
    if (const std::optional<std::string> exact = ExactSeconds(num, den))
        return *exact + " s";
    const uint64_t magnitude = num < 0 ? uint64_t{0} - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
    const uint64_t common = std::gcd(magnitude, den);
    return (num < 0 ? "-" : "") + std::to_string(magnitude / common) + "/" + std::to_string(den / common) + " s (" +
           RoundedSeconds(num, den, kRoundedDecimals) + " s)";
}

StillText ProvenanceText(const StillOrigin& origin)
{
    StillText text;
    text.description = "Source: " + OneLine(FileName(origin.source)) +
                       "\nFrame: " + std::to_string(origin.frame) +
                       "\nTime: " + ProvenanceTime(origin.timeNum, origin.timeDen) +
                       "\nTimecode: " + OneLine(origin.timecode) +
                       "\nPicture: " + (origin.pictureOptions.empty() ? "as stored" : OneLine(origin.pictureOptions));
    text.software = "Stillcutter";
    if (!origin.version.empty())
        text.software += " " + OneLine(origin.version);
    return text;
}

}  // namespace stills
