#include "stills/icc_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace stills {

namespace {

// --- what the profile holds ---------------------------------------------------------------

struct Chromaticities {
    double white[2];
    double red[2], green[2], blue[2];
};

// The primaries and white point of each H.273 code point a still can carry (CIE 1931 x, y).
Chromaticities ChromaticitiesOf(int primaries)
{
    constexpr double kD65[2] = {0.3127, 0.3290};
    switch (primaries) {
    case kH273Bt709:
        return {{kD65[0], kD65[1]}, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}};
    case kH273DciP3:
        return {{0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
    case kH273DisplayP3:
        return {{kD65[0], kD65[1]}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
    default:  // kH273Bt2020
        return {{kD65[0], kD65[1]}, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
    }
}

const char* PrimariesName(int primaries)
{
    switch (primaries) {
    case kH273Bt709: return "BT.709";
    case kH273DciP3: return "DCI-P3";
    case kH273DisplayP3: return "P3-D65";
    default: return "BT.2020";
    }
}

const char* TransferName(int transfer) { return transfer == kH273Hlg ? "HLG" : "PQ"; }

// PQ's EOTF (SMPTE ST 2084): coded value 0 to 1 to display light, cd/m².
double PqLight(double v)
{
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(v, 1.0 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// HLG (BT.2100): the inverse OETF, coded value to scene light 0 to 1, then the OOTF to the
// light of a 1000 cd/m² display (system gamma 1.2). The OOTF scales each channel by the
// scene's luminance to the power gamma - 1; a tone curve works on one channel alone, so this
// takes each channel's own value for that luminance: exact for greys (where the two are one),
// close for the colours near them, a little off for saturated ones.
double HlgLight(double v)
{
    constexpr double a = 0.17883277, b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    const double scene = v <= 0.5 ? v * v / 3.0 : (std::exp((v - c) / a) + b) / 12.0;
    return kHlgDisplayPeak * std::pow(scene, 1.2);
}

// --- Little CMS handles ---------------------------------------------------------------------

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
struct MluFree {
    void operator()(cmsMLU* mlu) const { cmsMLUfree(mlu); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;
using CurvePtr = std::unique_ptr<cmsToneCurve, CurveFree>;
using MluPtr = std::unique_ptr<cmsMLU, MluFree>;

// A text tag (the description, the copyright) of ASCII `text`.
bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text)
{
    const MluPtr mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu.get());
}

// The profile's description: what it describes and how its white is chosen.
std::string Description(const StillColour& colour)
{
    return std::string("BT.2100 ") + TransferName(colour.transfer) + ", " + PrimariesName(colour.primaries) +
           " primaries, white at 203 cd/m2 (BT.2408 reference white)";
}

// Where the profile header keeps its creation date: six big-endian 16-bit numbers (year,
// month, day, hours, minutes, seconds). Little CMS writes the time of the call; a fixed date
// makes the same still the same bytes from run to run.
constexpr size_t kDateOffset = 24;
constexpr uint16_t kFixedDate[6] = {2026, 1, 1, 0, 0, 0};

std::vector<uint8_t> MakeProfile(const StillColour& colour)
{
    const Chromaticities c = ChromaticitiesOf(colour.primaries);
    const cmsCIExyY white = {c.white[0], c.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
    std::vector<cmsFloat32Number> table(kIccCurveEntries);
    for (int i = 0; i < kIccCurveEntries; ++i)
        table[static_cast<size_t>(i)] =
            static_cast<cmsFloat32Number>(RelativeLight(colour.transfer, i / double(kIccCurveEntries - 1)));
    const CurvePtr curve(cmsBuildTabulatedToneCurveFloat(nullptr, kIccCurveEntries, table.data()));
    if (!curve)
        throw std::runtime_error("the ICC profile's tone curve could not be made");
    // One curve for the three channels: Little CMS then writes it once and links the others.
    cmsToneCurve* const curves[3] = {curve.get(), curve.get(), curve.get()};
    const ProfilePtr profile(cmsCreateRGBProfileTHR(nullptr, &white, &primaries, curves));
    if (!profile)
        throw std::runtime_error("the ICC profile could not be made");
    // Version 2: read by every colour-managed viewer (some take version 4 profiles only when
    // asked to).
    cmsSetProfileVersion(profile.get(), 2.4);
    cmsUInt32Number bytes = 0;
    if (!WriteText(profile.get(), cmsSigProfileDescriptionTag, Description(colour)) ||
        !WriteText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely") ||
        !cmsSaveProfileToMem(profile.get(), nullptr, &bytes) || bytes <= kDateOffset + sizeof kFixedDate)
        throw std::runtime_error("the ICC profile could not be written");
    std::vector<uint8_t> out(bytes);
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &bytes) || bytes != out.size())
        throw std::runtime_error("the ICC profile could not be written");
    for (size_t i = 0; i < std::size(kFixedDate); ++i) {
        out[kDateOffset + 2 * i] = static_cast<uint8_t>(kFixedDate[i] >> 8);
        out[kDateOffset + 2 * i + 1] = static_cast<uint8_t>(kFixedDate[i]);
    }
    return out;
}

}  // namespace

double RelativeLight(int transfer, double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double light = transfer == kH273Hlg ? HlgLight(v) : PqLight(v);
    return std::min(1.0, light / kHdrReferenceWhite);
}

const std::vector<uint8_t>& IccProfileOf(const StillColour& colour)
{
    static const std::vector<uint8_t> kNone;
    if (!colour.Described())
        return kNone;
    // A handful at most (a transfer and primaries each), kept for the life of the process:
    // every still of a run, on every encoding thread, takes the same one.
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::vector<uint8_t>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::pair<int, int> key{colour.primaries, colour.transfer};
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, MakeProfile(colour)).first;
    return found->second;
}

std::string IccProfileName(const StillColour& colour)
{
    if (!colour.Described())
        return {};
    return std::string(PrimariesName(colour.primaries)) + " " + TransferName(colour.transfer);
}

}  // namespace stills
