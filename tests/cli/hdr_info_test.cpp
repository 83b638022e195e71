// info on what a stream states of its colour and high dynamic range: the colour description by
// FFmpeg's names and whether the transfer is PQ or HLG, always; the mastering display, light
// levels and Dolby Vision configuration only where stated; the same as JSON members.
#include "cli_runner.h"
#include "support/fixtures.h"
#include "support/hdr_videos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace clitest;

namespace {

// The lines between field_order and the end of info's text (the colour lines).
std::string ColourLines(const std::string& out)
{
    const size_t from = out.find("field_order: ");
    if (from == std::string::npos)
        return "";
    const size_t start = out.find('\n', from) + 1;
    const size_t end = out.find("stream: ", start);  // a transport stream's last line
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An MP4 of the PQ fixture with a Dolby Vision configuration in its sample entry, as no encoder
// at hand writes it.
std::string DolbyVisionMp4()
{
    const std::string path = fixtures::ScratchDir() + "/dovi.mp4";
    const std::string bytes = fixtures::AddToSampleEntry(fixtures::ReadFile(fixtures::PqVideo("mp4")),
                                                         fixtures::DvccBox(8, 6, true, false, true, 1));
    return !bytes.empty() && fixtures::WriteFile(path, bytes) ? path : "";
}

const char* const kPqLines =
    "transfer: smpte2084\nprimaries: bt2020\nmatrix: bt2020nc\nrange: tv\nhdr: PQ\n"
    "mastering_display: R 0.68,0.32 G 0.265,0.69 B 0.15,0.06 WP 0.3127,0.329 min 0.005 cd/m2 max 1000 cd/m2\n"
    "max_cll: 1000\nmax_fall: 400\n";

TEST(CliHdrInfo, TextLinesSayWhatTheStreamStates)
{
    const struct {
        const char* name;
        std::string file;
        std::string lines;
    } cases[] = {
        {"pq in mp4", fixtures::PqVideo("mp4"), kPqLines},
        {"pq in matroska", fixtures::PqVideo("mkv"), kPqLines},
        {"pq in mpeg-ts", fixtures::PqVideo("ts"), kPqLines},
        {"pq in avi", fixtures::PqVideo("avi"), kPqLines},
        // An AVI file states no colour: the codec's headers do (x264's VUI).
        {"h.264 in avi, full range", fixtures::Video("hdr_info_x264_pc.avi",
                                                     "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 -c:v libx264 "
                                                     "-color_primaries bt709 -color_trc bt709 -colorspace bt709 "
                                                     "-color_range pc"),
         "transfer: bt709\nprimaries: bt709\nmatrix: bt709\nrange: pc\nhdr: no\n"},
        {"hlg: no mastering lines", fixtures::HlgVideo("mkv"),
         "transfer: arib-std-b67\nprimaries: bt2020\nmatrix: bt2020nc\nrange: tv\nhdr: HLG\n"},
        {"sdr: hdr no", fixtures::SdrVideo("ts"),
         "transfer: bt709\nprimaries: bt709\nmatrix: bt709\nrange: tv\nhdr: no\n"},
        {"dolby vision", DolbyVisionMp4(),
         std::string(kPqLines) + "dolby_vision: profile 8, level 6, rpu yes, el no, bl yes, compatibility 1\n"},
        // A file that states nothing of its colour (FFV1 RGB in AVI).
        {"nothing stated", fixtures::Video("hdr_info_ffv1.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2 "
                                                                "-c:v ffv1 -pix_fmt bgr0"),
         "transfer: unknown\nprimaries: unknown\nmatrix: unknown\nrange: unknown\nhdr: no\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const CliResult r = RunCli({"info", c.file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ColourLines(r.out), c.lines) << r.out;
    }
}

TEST(CliHdrInfo, JsonMembersAreNumbersAndObjectsOrNull)
{
    const CliResult pq = RunCli({"info", "--json", DolbyVisionMp4()});
    ASSERT_EQ(pq.status, 0) << pq.err;
    EXPECT_NE(pq.out.find("\"schema\": 6, "), std::string::npos) << pq.out;
    // The members come last, after stream; numbers read back as the stated doubles.
    const std::string members =
        ", \"stream\": null, \"transfer\": \"smpte2084\", \"primaries\": \"bt2020\", \"matrix\": \"bt2020nc\", "
        "\"range\": \"tv\", \"hdr\": \"PQ\", \"mastering_display\": {\"red\": [0.68000000000000005, "
        "0.32000000000000001], \"green\": [0.26500000000000001, 0.68999999999999995], \"blue\": [0.14999999999999999, "
        "0.059999999999999998], \"white\": [0.31269999999999998, 0.32900000000000001], \"min_luminance\": "
        "0.0050000000000000001, \"max_luminance\": 1000}, \"max_cll\": 1000, \"max_fall\": 400, \"dolby_vision\": "
        "{\"profile\": 8, \"level\": 6, \"rpu\": true, \"el\": false, \"bl\": true, \"compatibility\": 1}}\n";
    EXPECT_EQ(pq.out.substr(pq.out.size() - std::min(pq.out.size(), members.size())), members) << pq.out;

    const CliResult hlg = RunCli({"info", "--json", fixtures::HlgVideo("mp4")});
    ASSERT_EQ(hlg.status, 0) << hlg.err;
    EXPECT_NE(hlg.out.find(", \"transfer\": \"arib-std-b67\", \"primaries\": \"bt2020\", \"matrix\": \"bt2020nc\", "
                           "\"range\": \"tv\", \"hdr\": \"HLG\", \"mastering_display\": null, \"max_cll\": null, "
                           "\"max_fall\": null, \"dolby_vision\": null}\n"),
              std::string::npos)
        << hlg.out;
}

}  // namespace

namespace {

// A Dolby Vision stream without a compatible base layer (profile 5) holds no standard colour:
// its SDR still is refused, saying why and what to ask for instead, and as-stored writes it.
TEST(CliHdrInfo, DolbyVisionProfile5IsRefusedForSdrAndWrittenAsStored)
{
    const std::string path = fixtures::ScratchDir() + "/dovi5.mp4";
    const std::string bytes = fixtures::AddToSampleEntry(fixtures::ReadFile(fixtures::PqVideo("mp4")),
                                                         fixtures::DvccBox(5, 6, true, false, true, 0));
    ASSERT_TRUE(!bytes.empty() && fixtures::WriteFile(path, bytes));
    const std::string still = fixtures::ScratchDir() + "/still.tif";
    const CliResult sdr = RunCli({"frame", path, "0", still});
    EXPECT_EQ(sdr.status, 1) << sdr.err;
    EXPECT_NE(sdr.err.find("Dolby Vision profile 5"), std::string::npos) << sdr.err;
    EXPECT_NE(sdr.err.find("--hdr as-stored"), std::string::npos) << sdr.err;
    EXPECT_TRUE(fixtures::ReadFile(still).empty()) << "no still written";
    const CliResult stored = RunCli({"frame", "--hdr", "as-stored", path, "0", still});
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_FALSE(fixtures::ReadFile(still).empty());
}

}  // namespace
