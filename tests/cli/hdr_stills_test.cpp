// --hdr end to end: what it takes and refuses; kept stills of PQ and HLG streams, 16-bit and
// described (an ICC profile in TIFF, Deflate TIFF and PNG, PNG's cICP), as independent readers
// see them (tiffinfo, exiftool, ImageMagick through an sRGB profile); their pixels the coded
// values as --hdr as-stored --depth 16 writes them; and SDR streams, whose stills no choice
// changes.
#include "cli_fixtures.h"
#include "cli_options.h"
#include "cli_runner.h"
#include "support/fixtures.h"
#include "support/hdr_clips.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The chunks of a PNG file, in order: type and data.
struct PngChunk {
    std::string type;
    std::string data;
};
std::vector<PngChunk> Chunks(const std::string& png)
{
    std::vector<PngChunk> chunks;
    size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(png[i])); };
        const uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (at + 12 + length > png.size())
            break;
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Where the first chunk of `type` stands among `chunks` (chunks.size() when none does).
size_t IndexOf(const std::vector<PngChunk>& chunks, const std::string& type)
{
    return static_cast<size_t>(std::find_if(chunks.begin(), chunks.end(),
                                            [&](const PngChunk& c) { return c.type == type; }) -
                               chunks.begin());
}

// The ICC profile a still holds, as exiftool extracts it ("" when none).
std::string ProfileIn(const std::string& still)
{
    const std::string out = fixtures::ScratchDir() + "/profile.icc";
    std::string ignored;
    fixtures::Run("exiftool -b -ICC_Profile " + Quoted(still) + " > " + Quoted(out), &ignored);
    return fixtures::ReadFile(out);
}

// Three numbers of an exiftool line ("0.67348 0.27904 -0.00194").
std::vector<double> Numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double v = 0; in >> v;)
        numbers.push_back(v);
    return numbers;
}

// An sRGB profile made by Little CMS, for ImageMagick to convert into.
std::string SrgbProfile()
{
    const std::string path = fixtures::ScratchDir() + "/srgb.icc";
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    EXPECT_TRUE(profile && cmsSaveProfileToFile(profile, path.c_str()));
    if (profile)
        cmsCloseProfile(profile);
    return path;
}

// The first pixel's red of an image converted by ImageMagick into `profile`, at 8 bits.
int ConvertedRed(const std::string& still, const std::string& profile)
{
    const std::string text = ToolOutput("convert " + Quoted(still) + " -profile " + Quoted(profile) +
                                        " -depth 8 -crop 1x1+0+0 txt:-");
    const size_t open = text.find("\n0,0: (");
    int red = -1;
    if (open == std::string::npos || std::sscanf(text.c_str() + open, "\n0,0: (%d", &red) != 1)
        ADD_FAILURE() << text;
    return red;
}

// The first sample of a 16-bit uncompressed TIFF still (after its 256-byte header), 0 to 1.
double FirstSample16(const std::string& tiff)
{
    if (tiff.size() < 258)
        return -1;
    return (static_cast<uint8_t>(tiff[256]) | static_cast<uint8_t>(tiff[257]) << 8) / 65535.0;
}

// The light an SDR display shows for coded value `v`, relative to white, worked out here from
// BT.2100 and BT.2408 (white at 203 cd/m²; HLG on a 1000 cd/m² display), for a grey.
double PqRelative(double v)
{
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                 c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(v, 1 / m2);
    return std::min(1.0, 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / 203);
}
double HlgRelative(double v)
{
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    return std::min(1.0, 1000 * std::pow(scene, 1.2) / 203);
}
// Relative light as an 8-bit sRGB level.
int SrgbLevel(double light)
{
    const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255));
}

struct HdrClip {
    const char* name;
    std::string (*clip)();
    const char* transfer;  // as the profile's description and the summary name it
    int cicpTransfer;
    double (*relative)(double);
};
const HdrClip kHdrClips[] = {
    {"PQ", fixtures::PqGreyClip, "PQ", 16, PqRelative},
    {"HLG", fixtures::HlgGreyClip, "HLG", 18, HlgRelative},
};

TEST(CliHdr, ChoicesAreReadAndKeepIsRefusedWithJpeg)
{
    EXPECT_EQ(ParseCommandLine({"convert", "f", "o"}).options.picture.hdr, media::HdrMode::Sdr);
    const struct {
        const char* value;
        media::HdrMode mode;
    } taken[] = {{"sdr", media::HdrMode::Sdr}, {"keep", media::HdrMode::Keep}, {"as-stored", media::HdrMode::AsStored}};
    for (const auto& t : taken) {
        SCOPED_TRACE(t.value);
        for (const ParsedCommandLine& parsed :
             {ParseCommandLine({"convert", "f", "o", "--hdr", t.value}),
              ParseCommandLine({"frame", "f", "0", "x.png", std::string("--hdr=") + t.value})}) {
            EXPECT_EQ(parsed.usageError, "");
            EXPECT_EQ(parsed.options.picture.hdr, t.mode);
        }
    }

    const std::string clip = ShortClip();
    const std::string out = fixtures::ScratchDir();
    const std::string jpeg = "HDR cannot be kept in JPEG stills (8 bits a sample): '--hdr keep' with jpeg";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"frame", clip, "0", out + "/x.jpg", "--hdr", "keep"}, jpeg},
        {{"frame", clip, "0", "-", "--format", "jpeg", "--hdr=keep"}, jpeg},
        {{"convert", clip, out, "--hdr", "keep", "--format", "jpeg"}, jpeg},
        {{"convert", clip, out, "--hdr", "bright"}, "'bright' after --hdr is not sdr, keep or as-stored"},
        {{"frame", clip, "0", out + "/x.tif", "--hdr"}, "'--hdr' needs sdr, keep or as-stored"},
        {{"info", clip, "--hdr", "keep"}, "'--hdr' belongs to convert and frame only"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(Joined(r.args));
        const CliResult result = RunCli(r.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        ExpectOneLineMessage(result, r.message);
    }
    EXPECT_TRUE(fs::is_empty(out));
    // Tone-mapped or as stored, JPEG takes them.
    for (const char* mode : {"sdr", "as-stored"})
        EXPECT_EQ(RunCli({"frame", clip, "0", out + "/" + mode + ".jpg", "--hdr", mode}).status, 0) << mode;
}

// Kept: 16 bits whatever --depth says, the coded values as --hdr as-stored --depth 16 writes
// them, and in each format the stream's primaries and transfer described: an ICC profile of
// BT.2020's primaries (as Little CMS adapts them to its D50 white: Bradford) in the TIFFs and
// the PNG, the same bytes in each, and PNG's cICP before the image data.
TEST(CliHdr, KeptStillsAreSixteenBitsAndDescribed)
{
    // BT.2020's primaries adapted to D50 by Bradford (worked out apart from the program).
    const std::vector<double> columns[3] = {
        {0.67348, 0.27904, -0.00193}, {0.16567, 0.67534, 0.02998}, {0.12505, 0.04561, 0.79685}};
    for (const HdrClip& c : kHdrClips) {
        SCOPED_TRACE(c.name);
        const std::string clip = c.clip();
        const std::string dir = fixtures::ScratchDir();
        const std::string tiff = dir + "/kept.tif", deflate = dir + "/kept-deflate.tif", png = dir + "/kept.png";
        const std::string stored = dir + "/stored.tif";
        const CliResult kept = RunCli({"frame", clip, "1", tiff, "--hdr", "keep", "--depth", "8"});
        ASSERT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(kept.err, std::string("HDR kept: 16 bits, BT.2020 primaries, ") + c.transfer +
                                " transfer (BT.2100), described in each still\n");
        ASSERT_EQ(RunCli({"frame", clip, "1", deflate, "--hdr", "keep", "--format", "tiff-deflate"}).status, 0);
        ASSERT_EQ(RunCli({"frame", clip, "1", png, "--hdr", "keep"}).status, 0);
        ASSERT_EQ(RunCli({"frame", clip, "1", stored, "--hdr", "as-stored", "--depth", "16"}).status, 0);

        // The pixels: the coded values, as stored.
        const std::string keptBytes = fixtures::ReadFile(tiff), storedBytes = fixtures::ReadFile(stored);
        const size_t pixelBytes = size_t{6} * 64 * 48;
        ASSERT_EQ(storedBytes.size(), 256 + pixelBytes);
        ASSERT_GT(keptBytes.size(), 256 + pixelBytes);
        EXPECT_TRUE(keptBytes.substr(keptBytes.size() - pixelBytes) == storedBytes.substr(256));

        for (const std::string& still : {tiff, deflate}) {
            const std::string info = ToolOutput("tiffinfo " + Quoted(still));
            EXPECT_TRUE(Has(info, "Bits/Sample: 16")) << info;
            EXPECT_TRUE(Has(info, "ICC Profile: <present>")) << info;
            EXPECT_FALSE(Has(info, "rror")) << info;
        }
        const std::vector<PngChunk> chunks = Chunks(fixtures::ReadFile(png));
        const size_t cicp = IndexOf(chunks, "cICP"), iccp = IndexOf(chunks, "iCCP"), idat = IndexOf(chunks, "IDAT");
        ASSERT_LT(cicp, chunks.size());
        EXPECT_EQ(chunks[cicp].data, std::string({9, static_cast<char>(c.cicpTransfer), 0, 1}));
        EXPECT_LT(cicp, idat);
        EXPECT_LT(iccp, idat);
        EXPECT_EQ(ToolOutput("identify -format %z " + Quoted(png)), "16");

        const std::string profile = ProfileIn(tiff);
        ASSERT_GT(profile.size(), 4096u);  // a tone curve of 4096 entries and more
        EXPECT_TRUE(ProfileIn(deflate) == profile);
        EXPECT_TRUE(ProfileIn(png) == profile);
        for (const std::string& still : {tiff, png}) {
            EXPECT_EQ(ToolOutput("exiftool -s -s -s -ProfileDescription -ColorSpaceData -ProfileConnectionSpace " +
                                 Quoted(still)),
                      std::string("BT.2100 ") + c.transfer +
                          ", BT.2020 primaries, white at 203 cd/m2 (BT.2408 reference white)\nRGB\nXYZ\n");
            const char* tags[] = {"RedMatrixColumn", "GreenMatrixColumn", "BlueMatrixColumn"};
            for (int i = 0; i < 3; ++i) {
                const std::vector<double> column =
                    Numbers(ToolOutput(std::string("exiftool -s -s -s -") + tags[i] + " " + Quoted(still)));
                ASSERT_EQ(column.size(), 3u) << tags[i];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(column[static_cast<size_t>(k)], columns[i][static_cast<size_t>(k)], 2e-4) << tags[i];
            }
        }
    }
}

// The profile read by a colour-managed converter: ImageMagick turns a kept grey below
// reference white into sRGB at the level BT.2100 and BT.2408 give it (within 2 levels), far
// from what its coded value would show undescribed.
TEST(CliHdr, AConverterShowsAKeptGreyAtItsSdrLevel)
{
    const std::string srgb = SrgbProfile();
    for (const HdrClip& c : kHdrClips) {
        SCOPED_TRACE(c.name);
        const std::string clip = c.clip();
        const std::string dir = fixtures::ScratchDir();
        const std::string stored = dir + "/stored.tif";
        ASSERT_EQ(RunCli({"frame", clip, "0", stored, "--hdr", "as-stored", "--depth", "16"}).status, 0);
        const double coded = FirstSample16(fixtures::ReadFile(stored));
        ASSERT_GT(coded, 0.4);
        ASSERT_LT(coded, 0.7);
        const double light = c.relative(coded);
        ASSERT_LT(light, 0.9);  // below reference white: nothing clips
        const int expected = SrgbLevel(light);
        EXPECT_GT(std::abs(expected - static_cast<int>(std::lround(coded * 255))), 20);
        for (const char* format : {"tif", "png"}) {
            SCOPED_TRACE(format);
            const std::string kept = dir + "/kept." + format;
            ASSERT_EQ(RunCli({"frame", clip, "0", kept, "--hdr", "keep"}).status, 0);
            EXPECT_NEAR(ConvertedRed(kept, srgb), expected, 2);
        }
    }
}

// A run writes the stills that frame writes, each described; their size is not the plain
// TIFF's, and --skip-existing keeps them as complete all the same.
TEST(CliHdr, ARunKeepsWhatFrameKeeps)
{
    const std::string clip = fixtures::PqPictureClip();
    for (const char* format : {"tiff", "tiff-deflate", "png"}) {
        SCOPED_TRACE(format);
        const std::string out = fixtures::ScratchDir();
        const std::vector<std::string> options = {"--hdr", "keep", "--format", format};
        // --progress: the summary line says what was kept and written.
        const CliResult run = RunCli(With({"convert", clip, out, "--end", "2", "--progress"}, options));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.err, "HDR kept: 16 bits, BT.2020 primaries, PQ transfer")) << run.err;
        const auto files = FolderFiles(out);
        ASSERT_EQ(files.size(), 3u);
        const std::string name = files.rbegin()->first;  // frame 2
        const std::string single = fixtures::ScratchDir() + "/" + name;
        ASSERT_EQ(RunCli(With({"frame", clip, "2", single}, options)).status, 0);
        EXPECT_TRUE(files.at(name) == fixtures::ReadFile(single));
        EXPECT_FALSE(ProfileIn(out + "/" + name).empty());

        const CliResult again =
            RunCli(With({"convert", clip, out, "--end", "2", "--skip-existing", "--progress"}, options));
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(Has(again.err, "wrote 0 files, kept 3 complete ones")) << again.err;
        EXPECT_TRUE(FolderFiles(out) == files);
    }
}

// A stream of neither PQ nor HLG: every choice gives the default's bytes.
TEST(CliHdr, SdrStreamsGiveTheSameStillsWhicheverIsChosen)
{
    const std::string clip = ShortClip();
    for (const char* format : {"tiff", "png", "tiff-deflate"}) {
        SCOPED_TRACE(format);
        const std::string plain = fixtures::ScratchDir();
        ASSERT_EQ(RunCli({"convert", clip, plain, "--end", "4", "--format", format}).status, 0);
        const auto before = FolderFiles(plain);
        ASSERT_EQ(before.size(), 5u);
        for (const char* mode : {"sdr", "keep", "as-stored"}) {
            SCOPED_TRACE(mode);
            const std::string out = fixtures::ScratchDir();
            const CliResult r =
                RunCli({"convert", clip, out, "--end", "4", "--format", format, "--hdr", mode, "--progress"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_FALSE(Has(r.err, "HDR")) << r.err;
            EXPECT_TRUE(FolderFiles(out) == before);
        }
    }
}

}  // namespace
