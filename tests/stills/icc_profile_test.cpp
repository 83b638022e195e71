// The ICC profile of kept HDR stills, read back by Little CMS: its tone curve the transfer's
// light over HDR reference white (checked at levels BT.2100 and BT.2408 give), its primaries and
// white each code point's, the same bytes every time; and the stills that carry it (TIFF and
// Deflate TIFF as InterColorProfile, PNG as iCCP beside cICP), none when nothing is described.
#include "stills/icc_profile.h"
#include "stills/still_encoder.h"

#include "still_pictures.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using stills::IccProfileOf;
using stills::StillColour;

namespace {

constexpr StillColour kPq{stills::kH273Bt2020, stills::kH273Pq};
constexpr StillColour kHlg{stills::kH273Bt2020, stills::kH273Hlg};

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

Profile Open(const std::vector<uint8_t>& bytes)
{
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

bool Contains(const std::vector<uint8_t>& in, const std::vector<uint8_t>& part)
{
    return std::search(in.begin(), in.end(), part.begin(), part.end()) != in.end();
}

// Light relative to reference white (203 cd/m²) at coded levels whose light BT.2100 and BT.2408
// state: PQ 0.5 is 92.25 cd/m², 100 cd/m² is PQ 0.5081, 203 cd/m² PQ 0.5807; HLG at 75% is
// reference white on a 1000 cd/m² display, at 50% a twelfth of the scene's peak.
TEST(IccProfile, TheToneCurveIsTheTransfersLightOverReferenceWhite)
{
    const struct {
        const char* name;
        StillColour colour;
        double coded, relative;
    } levels[] = {
        {"PQ black", kPq, 0.0, 0.0},
        {"PQ 0.5", kPq, 0.5, 92.2457 / 203},
        {"PQ 100 cd/m2", kPq, 0.508078, 100.0 / 203},
        {"PQ reference white", kPq, 0.580689, 1.0},
        {"PQ above reference white", kPq, 0.75, 1.0},
        {"PQ peak", kPq, 1.0, 1.0},
        {"HLG black", kHlg, 0.0, 0.0},
        {"HLG 50%", kHlg, 0.5, 1000 * std::pow(1.0 / 12, 1.2) / 203},
        {"HLG reference white", kHlg, 0.75, 1.0},
        {"HLG peak", kHlg, 1.0, 1.0},
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(l.name);
        EXPECT_NEAR(stills::RelativeLight(l.colour.transfer, l.coded), l.relative, 2e-4);
        const Profile profile = Open(IccProfileOf(l.colour));
        ASSERT_TRUE(profile);
        for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), tag));
            ASSERT_TRUE(curve);
            EXPECT_GE(cmsGetToneCurveEstimatedTableEntries(curve), 4096u);
            EXPECT_NEAR(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(l.coded)), l.relative, 1e-3);
        }
    }
    // Everywhere between, within a level of 16 bits of the transfer's own light.
    for (const StillColour& colour : {kPq, kHlg}) {
        const Profile profile = Open(IccProfileOf(colour));
        ASSERT_TRUE(profile);
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), cmsSigRedTRCTag));
        ASSERT_TRUE(curve);
        double worst = 0;
        for (int i = 0; i <= 1000; ++i) {
            const double v = i / 1000.0;
            worst = std::max(worst, std::abs(cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v)) -
                                             stills::RelativeLight(colour.transfer, v)));
        }
        EXPECT_LT(worst, 1e-3) << colour.transfer;
    }
}

// The colorants as Little CMS adapts them to its D50 white (Bradford), worked out apart from the
// program for BT.2020, BT.709 (sRGB's) and P3-D65 (Display P3's); every set adds up to the D50
// white, whatever the source's white (DCI-P3's is not D65).
TEST(IccProfile, ThePrimariesAndWhiteOfEachCodePoint)
{
    const struct {
        const char* name;
        int primaries;
        double red[3], green[3], blue[3];
    } sets[] = {
        {"BT.2020", stills::kH273Bt2020, {0.67348, 0.27904, -0.00193}, {0.16567, 0.67534, 0.02998},
         {0.12505, 0.04561, 0.79685}},
        {"BT.709", stills::kH273Bt709, {0.43604, 0.22248, 0.01392}, {0.38511, 0.71691, 0.09707},
         {0.14305, 0.06061, 0.71391}},
        {"P3-D65", stills::kH273DisplayP3, {0.51512, 0.24120, -0.00105}, {0.29198, 0.69225, 0.04189},
         {0.15710, 0.06657, 0.78407}},
        {"DCI-P3", stills::kH273DciP3, {}, {}, {}},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(s.name);
        const Profile profile = Open(IccProfileOf({s.primaries, stills::kH273Pq}));
        ASSERT_TRUE(profile);
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        const double* expected[3] = {s.red, s.green, s.blue};
        double sum[3] = {};
        for (int c = 0; c < 3; ++c) {
            const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), tags[c]));
            ASSERT_TRUE(xyz);
            const double got[3] = {xyz->X, xyz->Y, xyz->Z};
            for (int k = 0; k < 3; ++k) {
                sum[k] += got[k];
                if (s.primaries != stills::kH273DciP3) {
                    EXPECT_NEAR(got[k], expected[c][k], 3e-4) << c << " " << k;
                }
            }
        }
        EXPECT_NEAR(sum[0], 0.9642, 1e-3);
        EXPECT_NEAR(sum[1], 1.0, 1e-3);
        EXPECT_NEAR(sum[2], 0.8249, 1e-3);
    }
}

// One profile a colour, the same bytes every time (a fixed date, version 2.4), described in its
// own words; nothing for a colour not described.
TEST(IccProfile, TheSameBytesEveryTimeAndNoneUndescribed)
{
    EXPECT_TRUE(IccProfileOf({}).empty());
    EXPECT_TRUE(IccProfileOf({stills::kH273Bt2020, 1}).empty());  // BT.709's transfer: SDR
    EXPECT_TRUE(IccProfileOf({2, stills::kH273Pq}).empty());      // no primaries
    EXPECT_EQ(stills::IccProfileName({}), "");

    const std::vector<uint8_t>& pq = IccProfileOf(kPq);
    ASSERT_GT(pq.size(), 128u);
    EXPECT_EQ(&IccProfileOf(kPq), &pq);
    EXPECT_NE(IccProfileOf(kHlg), pq);
    EXPECT_EQ(pq[8], 2);     // version 2.4
    EXPECT_EQ(pq[9], 0x40);
    const uint8_t date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2026-01-01 00:00:00
    EXPECT_EQ(std::memcmp(pq.data() + 24, date, sizeof date), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pq.data()) + 12, 12), "mntrRGB XYZ ");

    const Profile profile = Open(pq);
    ASSERT_TRUE(profile);
    char description[128] = {};
    cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, "BT.2100 PQ, BT.2020 primaries, white at 203 cd/m2 (BT.2408 reference white)");
    EXPECT_EQ(stills::IccProfileName(kHlg), "BT.2020 HLG");
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

std::vector<Chunk> PngChunks(const std::vector<uint8_t>& png)
{
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 |
                                png[at + 3];
        chunks.push_back({std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8),
                          std::vector<uint8_t>(png.begin() + static_cast<long>(at) + 8,
                                               png.begin() + static_cast<long>(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

// The stills that describe: both TIFFs hold the profile as it is; a PNG holds cICP (primaries,
// transfer, matrix 0, full range) and iCCP (its name, the profile deflated) before its image
// data. The same picture undescribed holds neither.
TEST(IccProfile, DescribedStillsCarryIt)
{
    const std::vector<uint8_t> rows = stilltest::MakePicture(stilltest::Content::Bands, 33, 17, 16);
    for (const StillColour& colour : {kPq, kHlg}) {
        SCOPED_TRACE(colour.transfer);
        const std::vector<uint8_t>& profile = IccProfileOf(colour);
        for (const stills::StillFormatId id :
             {stills::StillFormatId::Tiff, stills::StillFormatId::TiffDeflate, stills::StillFormatId::Png}) {
            SCOPED_TRACE(static_cast<int>(id));
            stills::StillSettings settings;
            settings.format = id;
            stills::StillImage image = stilltest::ImageOf(rows, 33, 17, 16);
            std::vector<uint8_t> plain, described;
            std::string error;
            ASSERT_TRUE(stills::EncodeStill(image, settings, nullptr, plain, error)) << error;
            image.colour = colour;
            ASSERT_TRUE(stills::EncodeStill(image, settings, nullptr, described, error)) << error;
            if (id != stills::StillFormatId::Png) {
                EXPECT_TRUE(Contains(described, profile));
                EXPECT_FALSE(Contains(plain, profile));
                continue;
            }
            const std::vector<Chunk> chunks = PngChunks(described);
            std::vector<std::string> types;
            for (const Chunk& c : chunks)
                types.push_back(c.type);
            ASSERT_GE(types.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
                      (std::vector<std::string>{"IHDR", "cICP", "iCCP", "IDAT"}));
            EXPECT_EQ(chunks[1].data, (std::vector<uint8_t>{9, static_cast<uint8_t>(colour.transfer), 0, 1}));
            const std::string name = stills::IccProfileName(colour);
            const std::vector<uint8_t>& iccp = chunks[2].data;
            ASSERT_GT(iccp.size(), name.size() + 2);
            EXPECT_EQ(std::string(iccp.begin(), iccp.begin() + static_cast<long>(name.size())), name);
            EXPECT_EQ(iccp[name.size()], 0);      // the name's end
            EXPECT_EQ(iccp[name.size() + 1], 0);  // compression method: deflate
            std::vector<uint8_t> inflated(profile.size());
            size_t got = 0;
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            ASSERT_TRUE(d);
            const libdeflate_result result =
                libdeflate_zlib_decompress(d, iccp.data() + name.size() + 2, iccp.size() - name.size() - 2,
                                           inflated.data(), inflated.size(), &got);
            libdeflate_free_decompressor(d);
            EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
            EXPECT_EQ(got, profile.size());
            EXPECT_TRUE(inflated == profile);
            for (const Chunk& c : PngChunks(plain))
                EXPECT_TRUE(c.type != "cICP" && c.type != "iCCP") << c.type;
        }
    }
}

}  // namespace
