// stillcutter-cli on raw DV files: info's facts in both forms (the count from the file's size, the
// tape's own start timecode, its rate and the recording date), and stills from a .dif name.
#include "cli_runner.h"
#include "support/dv_files.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

TEST(CliDv, InfoShowsTheTapesTimecodeAndRecordingDate)
{
    const std::string pal = fixtures::PalDv();
    const CliResult r = RunCli({"info", pal});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "file: " + pal +
                         "\nkind: DV\nwidth: 720\nheight: 576\nframes: 50\nframes_source: frame_size\n"
                         "last_frame: 49\nfps: 25\nrate: 25\nscale: 1\nduration: 00:00:03\n"
                         "codec: none (dvvideo)\npixel_format: yuv420p\nbit_depth: 8\n"
                         "sample_aspect_ratio: 16:15\ndisplay_aspect_ratio: 4:3\nfield_order: bff\n"
                         "transfer: unknown\nprimaries: unknown\nmatrix: unknown\nrange: unknown\nhdr: no\n"
                         "start_timecode: 10:00:00:00\ntimecode_fps: 25\nrecorded_at: 2021-06-15 13:45:30\n");

    // A drop-frame count says so with ";" before its frames.
    const std::string ntsc = fixtures::NtscDv();
    const CliResult j = RunCli({"info", "--json", ntsc});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out, "{\"file\": \"" + ntsc +
                         "\", \"width\": 720, \"height\": 480, \"frames\": 60, \"frames_source\": \"frame_size\", "
                         "\"last_frame\": 59, \"fps\": 29.970029970029969, \"rate\": 30000, \"scale\": 1001, "
                         "\"duration\": \"00:00:03\", \"schema\": 6, \"fourcc\": null, \"codec\": \"dvvideo\", "
                         "\"pixel_format\": \"yuv411p\", \"bit_depth\": 8, \"sample_aspect_ratio\": \"8:9\", "
                         "\"display_aspect_ratio\": \"4:3\", \"field_order\": \"bff\", \"kind\": \"DV\", "
                         "\"codec_tag\": null, \"turns\": 0, \"still_width\": 720, \"still_height\": 480, "
                         "\"still_display_aspect_ratio\": \"4:3\", \"start_timecode\": \"00:59:59;28\", "
                         "\"timecode_fps\": 30, \"recorded_at\": \"1999-12-31 23:59:58\", \"stream\": null, "
                         "\"transfer\": null, \"primaries\": null, \"matrix\": null, \"range\": null, \"hdr\": \"no\", "
                         "\"mastering_display\": null, \"max_cll\": null, \"max_fall\": null, \"dolby_vision\": null}\n");
    const CliResult text = RunCli({"info", ntsc});
    EXPECT_NE(text.out.find("\nstart_timecode: 00:59:59;28\ntimecode_fps: 30\n"), std::string::npos) << text.out;

    // Where the frames state neither (their packs wiped), neither is shown.
    std::string bytes = fixtures::ReadFile(pal);
    for (size_t at = 0; at + 5 <= bytes.size(); ++at) {
        const auto type = static_cast<uint8_t>(bytes[at]);
        if ((type == 0x13 || type == 0x62 || type == 0x63) && at % 12000 >= 80 && at % 12000 < 480)
            std::fill_n(bytes.begin() + static_cast<long>(at) + 1, 4, '\xFF');
    }
    const std::string wiped = fixtures::ScratchDir() + "/wiped.dv";
    ASSERT_TRUE(fixtures::WriteFile(wiped, bytes));
    const CliResult w = RunCli({"info", wiped});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out.find("timecode"), std::string::npos) << w.out;
    EXPECT_EQ(w.out.find("recorded_at"), std::string::npos) << w.out;
    const CliResult wj = RunCli({"info", "--json", wiped});
    EXPECT_NE(wj.out.find("\"start_timecode\": null, \"timecode_fps\": null, \"recorded_at\": null, \"stream\": null, "),
              std::string::npos)
        << wj.out;
}

TEST(CliDv, ConvertsADifFile)
{
    const std::string dif = fixtures::ScratchDir() + "/tape.dif";
    fs::copy_file(fixtures::PalDv(), dif);
    const std::string out = fixtures::ScratchDir();
    const CliResult r = RunCli({"convert", "-q", dif, out, "--start", "20", "--end", "22"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"00,00,00,20.tif", "00,00,00,21.tif", "00,00,00,22.tif"}));
    // Each still is its frame's, as `frame` writes it alone.
    const std::string alone = fixtures::ScratchDir() + "/21.tif";
    ASSERT_EQ(RunCli({"frame", "-q", dif, "21", alone}).status, 0);
    EXPECT_EQ(fixtures::ReadFile(out + "/00,00,00,21.tif"), fixtures::ReadFile(alone));
}

}  // namespace
