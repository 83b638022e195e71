#include "media/hdr_resolution.h"

#include <cmath>

namespace media {

namespace {

constexpr int kPq = 16, kHlg = 18;  // AVColorTransferCharacteristic
constexpr int kBt2020 = 9;          // AVColorPrimaries
constexpr double kDefaultPeak = 1000.0;

bool Sane(double nits) { return std::isfinite(nits) && nits >= 1.0 && nits <= 10000.0; }

std::string Nits(double nits)
{
    const double rounded = std::round(nits * 100.0) / 100.0;
    std::string text = std::to_string(rounded);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " cd/m²";
}

// The peak of a PQ stream, and what was passed over on the way.
double PqPeak(const HdrFacts& hdr, std::vector<std::string>& notes)
{
    double peak = 0.0;
    bool ignored = false;
    const auto take = [&](double nits, const char* what) {
        if (Sane(nits)) {
            peak = peak > 0.0 ? std::min(peak, nits) : nits;
            return;
        }
        ignored = true;
        notes.push_back(std::string(what) + " of " + Nits(nits) + " ignored (not from 1 to 10000 cd/m²)");
    };
    if (hdr.contentLight && hdr.contentLight->maxCll != 0)
        take(hdr.contentLight->maxCll, "the stream's MaxCLL");
    if (hdr.mastering && hdr.mastering->hasLuminance)
        take(hdr.mastering->maxLuminance, "the mastering display's peak");
    if (peak > 0.0)
        return peak;
    if (ignored)
        notes.push_back("highlights rolled off to " + Nits(kDefaultPeak));
    return kDefaultPeak;
}

}  // namespace

bool ResolveHdr(HdrMode mode, const ColourFacts& colour, const HdrFacts& hdr, HdrResolution& out, std::string& error)
{
    HdrResolution r;
    const bool hdrTransfer = colour.transfer == kPq || colour.transfer == kHlg;
    if (mode == HdrMode::Sdr) {
        if (hdr.dolbyVision && hdr.dolbyVision->compatibility == 0) {
            error = "this stream is Dolby Vision profile " + std::to_string(hdr.dolbyVision->profile) +
                    " without a compatible base layer: its pictures hold no standard colour, and cannot be "
                    "tone-mapped to SDR (--hdr as-stored writes the values as they are coded)";
            return false;
        }
        r.toSdr = true;
        if (hdrTransfer) {
            r.notes.push_back(std::string("tone-mapped from ") + (colour.transfer == kPq ? "PQ" : "HLG") +
                              " (BT.2100) to SDR (BT.709)");
            if (colour.transfer == kPq)
                r.peak = PqPeak(hdr, r.notes);
            if (colour.primaries != 1 && colour.primaries != kBt2020 && colour.primaries != 11 &&
                colour.primaries != 12)
                r.notes.push_back("primaries unstated or unknown: BT.2020 taken");
        } else if (colour.primaries == kBt2020) {
            r.notes.push_back("BT.2020 primaries with an SDR transfer: converted by the matrix alone, its colours "
                              "not mapped to BT.709");
        }
    }
    out = std::move(r);
    return true;
}

}  // namespace media
