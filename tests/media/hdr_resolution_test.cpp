// What the HDR option makes of what a stream states: the peak the roll-off reaches SDR's at,
// metadata beyond sense passed over with a note, contradictions said, and the one stream that
// cannot be made SDR refused with its reason.
#include "media/hdr_resolution.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using media::ColourFacts;
using media::HdrFacts;
using media::HdrMode;

ColourFacts Colour(int transfer, int primaries = 9)
{
    ColourFacts c;
    c.transfer = transfer;
    c.primaries = primaries;
    c.matrix = 9;
    return c;
}

HdrFacts Light(std::optional<double> masteringPeak, std::optional<uint32_t> maxCll)
{
    HdrFacts h;
    if (masteringPeak) {
        h.mastering.emplace();
        h.mastering->maxLuminance = *masteringPeak;
        h.mastering->minLuminance = 0.005;
    }
    if (maxCll)
        h.contentLight = media::ContentLightLevel{*maxCll, 400};
    return h;
}

std::string Joined(const std::vector<std::string>& notes)
{
    std::string all;
    for (const std::string& n : notes)
        all += n + "; ";
    return all;
}

TEST(HdrResolution, ThePeakAndWhatIsSaid)
{
    struct Case {
        const char* name;
        ColourFacts colour;
        HdrFacts hdr;
        double peak;
        const char* notes;  // all of them, each followed by "; "
    } cases[] = {
        {"PQ, nothing stated", Colour(16), {}, 1000, "tone-mapped from PQ (BT.2100) to SDR (BT.709); "},
        {"PQ, mastering display", Colour(16), Light(4000, std::nullopt), 4000,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); "},
        {"PQ, MaxCLL below the mastering peak", Colour(16), Light(4000, 1100), 1100,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); "},
        {"PQ, MaxCLL 0 means unknown", Colour(16), Light(1000, 0), 1000,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); "},
        {"PQ, a mastering peak of 0", Colour(16), Light(0, std::nullopt), 1000,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); the mastering display's peak of 0 cd/m² ignored (not "
         "from 1 to 10000 cd/m²); highlights rolled off to 1000 cd/m²; "},
        {"PQ, a MaxCLL of a million", Colour(16), Light(600, 1000000), 600,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); the stream's MaxCLL of 1000000 cd/m² ignored (not from "
         "1 to 10000 cd/m²); "},
        {"HLG: its display's peak whatever is stated", Colour(18), Light(4000, 2000), 1000,
         "tone-mapped from HLG (BT.2100) to SDR (BT.709); "},
        {"PQ without primaries", Colour(16, 2), {}, 1000,
         "tone-mapped from PQ (BT.2100) to SDR (BT.709); primaries unstated or unknown: BT.2020 taken; "},
        {"BT.2020 primaries with an SDR transfer", Colour(14), {}, 1000,
         "BT.2020 primaries with an SDR transfer: converted by the matrix alone, its colours not mapped to "
         "BT.709; "},
        {"SDR", Colour(1, 1), {}, 1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::HdrResolution r;
        std::string error;
        ASSERT_TRUE(ResolveHdr(HdrMode::Sdr, c.colour, c.hdr, r, error)) << error;
        EXPECT_TRUE(r.toSdr);
        EXPECT_EQ(r.peak, c.peak);
        EXPECT_EQ(Joined(r.notes), c.notes);

        // As stored: nothing mapped, nothing said.
        ASSERT_TRUE(ResolveHdr(HdrMode::AsStored, c.colour, c.hdr, r, error));
        EXPECT_FALSE(r.toSdr);
        EXPECT_TRUE(r.notes.empty());
    }
}

TEST(HdrResolution, DolbyVisionWithoutACompatibleBaseLayerIsRefusedForSdr)
{
    HdrFacts hdr;
    hdr.dolbyVision = media::DolbyVisionConfig{5, 6, true, false, true, 0};
    media::HdrResolution r;
    std::string error;
    EXPECT_FALSE(ResolveHdr(HdrMode::Sdr, Colour(2, 2), hdr, r, error));
    EXPECT_NE(error.find("Dolby Vision profile 5"), std::string::npos) << error;
    EXPECT_NE(error.find("--hdr as-stored"), std::string::npos) << error;
    EXPECT_TRUE(ResolveHdr(HdrMode::AsStored, Colour(2, 2), hdr, r, error));

    // Profiles 8.1 and 8.4: their base layers are HDR10 and HLG, mapped as such.
    for (const int compatibility : {1, 4}) {
        hdr.dolbyVision = media::DolbyVisionConfig{8, 6, true, false, true, compatibility};
        ASSERT_TRUE(ResolveHdr(HdrMode::Sdr, Colour(compatibility == 1 ? 16 : 18), hdr, r, error)) << error;
        EXPECT_TRUE(r.toSdr);
    }
}

}  // namespace
