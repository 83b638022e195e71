// stillcutter-cli's exit statuses and messages, its info output, --help and --version, and
// failed writes (the free-space check: free_space_test.cpp).
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "stills/write_tiff.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// Each clip's info output must hold the listed lines among others, and every line must have the
// form key: value. last_frame is one less than frames: 30 gives 29, and 5 gives 4.
TEST(CliInfo, PrintsTheStreamsProperties)
{
    // Kept in a variable because the last check compares each case's path with it to tell the
    // unfinished clip from the rest.
    const std::string unfinished = UnfinishedClip();
    const struct {
        std::string clip;
        std::vector<std::string> lines;
    } cases[] = {
        {ShortClip(),
         {"width: 64", "height: 48", "frames: 30", "last_frame: 29", "fps: 25", "rate: 25",
          "scale: 1", "duration: 00:00:02"}},
        {NtscClip(), {"frames: 40", "fps: 29.97", "duration: 00:00:02"}},
        {SlowClip(), {"frames: 3", "fps: 0.5", "duration: 00:00:07"}},
        {unfinished, {"frames: 5", "frames_source: movi", "last_frame: 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        // The clip path is the only argument after the command, so the text form is tested here.
        const CliResult r = RunCli({"info", c.clip});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto lines = Lines(r.out);
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << line << " missing in:\n" << r.out;
        // No line may lack the ": " separator, so a blank or free-form line fails.
        for (const std::string& line : lines)
            EXPECT_NE(line.find(": "), std::string::npos) << line;
        // Only a count that is not the header's says where it comes from.
        EXPECT_EQ(r.out.find("frames_source") == std::string::npos, c.clip != unfinished) << r.out;
    }
}

// --json: one object, the text form's fields, numbers as numbers; names that JSON cannot hold
// as they are come out escaped.
TEST(CliInfo, JsonHoldsTheSameFields)
{
    // The scratch folder's path goes into the expected JSON verbatim, so it must have no
    // characters that JSON escapes.
    const std::string dir = fixtures::ScratchDir();
    // A name with a quote, a backslash, a tab and a byte that is no UTF-8; and one in UTF-8.
    const std::string odd = dir + "/a\"b\\c\td\xff.avi";
    const std::string utf8 = dir + "/\xc3\xa9t\xc3\xa9.avi";
    fs::copy_file(ShortClip(), odd);
    fs::copy_file(NtscClip(), utf8);
    // The members of the description follow the first ones, which stand as they always did; the
    // kind of file, the codec tag and the stills' upright size after them.
    const std::string kFfv1Description =
        ", \"schema\": 6, \"fourcc\": \"FFV1\", \"codec\": \"ffv1\", \"pixel_format\": \"bgr0\", "
        "\"bit_depth\": 8, \"sample_aspect_ratio\": \"1:1\", \"display_aspect_ratio\": \"4:3\", "
        "\"field_order\": \"unknown\", \"kind\": \"AVI\", \"codec_tag\": \"FFV1\", \"turns\": 0, "
        "\"still_width\": 64, \"still_height\": 48, \"still_display_aspect_ratio\": \"4:3\", "
        "\"start_timecode\": null, \"timecode_fps\": null, \"recorded_at\": null, \"stream\": null, "
        "\"transfer\": null, \"primaries\": null, \"matrix\": null, \"range\": null, \"hdr\": \"no\", "
        "\"mastering_display\": null, \"max_cll\": null, \"max_fall\": null, \"dolby_vision\": null}\n";
    // Both cases end with the same FFV1 description; only the file name, frame count and rate
    // fields differ between them.
    const struct {
        std::string clip;
        std::string json;
    } cases[] = {
        {odd, "{\"file\": \"" + dir + "/a\\\"b\\\\c\\u0009d\\ufffd.avi\", \"width\": 64, "
              "\"height\": 48, \"frames\": 30, \"frames_source\": \"header\", \"last_frame\": 29, "
              "\"fps\": 25, \"rate\": 25, \"scale\": 1, \"duration\": \"00:00:02\"" + kFfv1Description},
        {utf8, "{\"file\": \"" + utf8 + "\", \"width\": 64, \"height\": 48, \"frames\": 40, "
               "\"frames_source\": \"header\", \"last_frame\": 39, \"fps\": 29.970029970029969, "
               "\"rate\": 30000, \"scale\": 1001, \"duration\": \"00:00:02\"" + kFfv1Description},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        const CliResult r = RunCli({"info", "--json", c.clip});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Whole-string equality, so field order, spacing and the final newline all count.
        EXPECT_EQ(r.out, c.json);
    }
    // Exact equality, not a tolerance: the 17 significant digits printed must give back the very
    // double 30000.0 / 1001.0.
    EXPECT_EQ(std::stod("29.970029970029969"), 30000.0 / 1001.0);  // the number reads back

    // --json after the file is accepted too; only the frame-count fields are checked, and
    // frames_source shows movi, not header.
    const CliResult unfinished = RunCli({"info", UnfinishedClip(), "--json"});
    ASSERT_EQ(unfinished.status, 0) << unfinished.err;
    EXPECT_NE(unfinished.out.find("\"frames\": 5, \"frames_source\": \"movi\", \"last_frame\": 4,"),
              std::string::npos)
        << unfinished.out;
}

// What info tells of the codec and the first pictures, in both forms: the codec's tag and name,
// the decoded pictures' format and depth, the aspect ratios the file or the decoder states,
// and the field order the pictures flag (unknown for codecs that never flag it).
TEST(CliInfo, DescribesTheCodecAndThePictures)
{
    // Each clip is made by ffmpeg. The listed lines are sought in the text form; where a JSON
    // fragment is given, it must appear as a substring of the --json output.
    const struct {
        const char* name;
        const char* ffmpeg;
        std::vector<std::string> lines;
        const char* json;
    } cases[] = {
        {"info_dv_ntsc.avi", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 4 -c:v dvvideo "
                             "-pix_fmt yuv411p -flags +ildct",
         {"codec: dvsd (dvvideo)", "pixel_format: yuv411p", "bit_depth: 8", "sample_aspect_ratio: 8:9",
          "display_aspect_ratio: 4:3", "field_order: bff"},
         "\"schema\": 6, \"fourcc\": \"dvsd\", \"codec\": \"dvvideo\", \"pixel_format\": \"yuv411p\", "
         "\"bit_depth\": 8, \"sample_aspect_ratio\": \"8:9\", \"display_aspect_ratio\": \"4:3\", "
         "\"field_order\": \"bff\", \"kind\": \"AVI\", \"codec_tag\": \"dvsd\""},
        {"info_dv_pal_wide.avi", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 4 -c:v dvvideo "
                                 "-pix_fmt yuv420p -aspect 16:9",
         {"sample_aspect_ratio: 64:45", "display_aspect_ratio: 16:9"}, nullptr},
        {"info_h264_tff.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 6 -vf setfield=tff "
                              "-c:v libx264 -flags +ildct+ilme -pix_fmt yuv420p",
         {"codec: H264 (h264)", "field_order: tff"}, nullptr},
        {"info_mpeg4_wide.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 4 -c:v mpeg4 -aspect 16:9",
         {"codec: FMP4 (mpeg4)", "sample_aspect_ratio: 4:3", "display_aspect_ratio: 16:9",
          "field_order: progressive"}, nullptr},
        {"info_ffv1_10bit.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 4 -c:v ffv1 "
                                "-pix_fmt yuv420p10le",
         {"pixel_format: yuv420p10le", "bit_depth: 10", "field_order: unknown"}, nullptr},
        {"info_bgr24.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 4 -c:v rawvideo -pix_fmt bgr24",
         {"codec: none (rawvideo)", "pixel_format: bgr24", "field_order: unknown"},
         "\"schema\": 6, \"fourcc\": null, \"codec\": \"rawvideo\", \"pixel_format\": \"bgr24\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = fixtures::Video(c.name, c.ffmpeg);
        // An empty path stops this test before the program is run on it.
        ASSERT_FALSE(clip.empty());
        const CliResult r = RunCli({"info", clip});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " missing in:\n" << r.out;
        if (c.json) {
            const CliResult j = RunCli({"info", "--json", clip});
            ASSERT_EQ(j.status, 0) << j.err;
            EXPECT_NE(j.out.find(c.json), std::string::npos) << j.out;
        }
    }
}

// A codec nothing here decodes: the stream's facts as ever, its code, and nothing to tell of
// its pictures.
TEST(CliInfo, AStreamNoDecoderTakesIsDescribedAsFarAsItsHeadersGo)
{
    // A 16 x 16 stream with a made-up code and two 64-byte frames of filler, so that no decoder
    // takes it. The code packs its four letters low byte first, so the file holds ABCD in that
    // order.
    avi_writer::VideoStream v;
    v.width = 16;
    v.height = 16;
    v.compression = 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24;
    const std::string path = fixtures::ScratchDir() + "/unknown_codec.avi";
    std::ofstream(path, std::ios::binary) << avi_writer::Make(v, {{std::string(64, 'x')}, {std::string(64, 'y')}});
    const CliResult r = RunCli({"info", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    for (const char* line : {"frames: 2", "codec: ABCD (none)", "pixel_format: unknown", "bit_depth: unknown",
                             "field_order: unknown"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " missing in:\n" << r.out;
    const CliResult j = RunCli({"info", "--json", path});
    ASSERT_EQ(j.status, 0) << j.err;
    // In JSON the unknown format and depth are null, where the text form prints unknown.
    EXPECT_NE(j.out.find("\"fourcc\": \"ABCD\", \"codec\": \"none\", \"pixel_format\": null, \"bit_depth\": null"),
              std::string::npos)
        << j.out;
}

TEST(CliStatus, HelpAndVersion)
{
    // Both spellings must print usage on standard output, starting with the program's name, and
    // nothing on standard error.
    for (const char* option : {"--help", "-h"}) {
        const CliResult r = RunCli({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: stillcutter-cli", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("duration"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // --help after a command's arguments still succeeds, even with too few of them for convert.
    EXPECT_EQ(RunCli({"convert", "x", "--help"}).status, 0);
    const CliResult v = RunCli({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("stillcutter-cli ", 0), 0u) << v.out;
    // The version is a single line that starts with the program's name.
    EXPECT_EQ(Lines(v.out).size(), 1u);
}

// Every case must exit with 2 and print one line naming the problem. Signs, exponents, a leading
// space or an empty value after --start or --end are refused. 4294967296 is 2^32, one past the
// largest 32-bit frame number.
TEST(CliStatus, UsageErrorsExitWith2)
{
    const std::string clip = ShortClip();
    const std::string out = fixtures::ScratchDir();
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command"},
        {{"explode", clip}, "unknown command 'explode'"},
        {{"convert", clip, out, "--fast"}, "unknown option '--fast'"},
        {{"convert", clip, out, "--start", "-1"}, "'-1' after --start"},
        {{"convert", clip, out, "--end", "+5"}, "'+5' after --end"},
        {{"convert", clip, out, "--start", "1e3"}, "'1e3' after --start"},
        {{"convert", clip, out, "--start", " 3"}, "' 3' after --start"},
        {{"convert", clip, out, "--start=", "3"}, "'' after --start"},
        {{"convert", clip, out, "--end"}, "needs a frame number"},
        {{"convert", clip}, "too few arguments"},
        {{"info", clip, out}, "too many arguments"},
        {{"convert", clip, out, "--scenes", "20"},
         "too many arguments for convert (convert FILE OUTDIR [OPTIONS]): '20' follows --scenes, whose value "
         "goes after an '=' (--scenes=20)"},
        {{"frame", clip, "x1", out + "/f.tif"}, "'x1' is not a frame number"},
        {{"frame", clip, "4294967296", out + "/f.tif"}, "'4294967296' is too large for a frame number"},
        {{"convert", clip, out, "--end", "4294967296"}, "'4294967296' after --end is too large"},
        {{"frame", clip, "-3", out + "/f.tif"}, "unknown option '-3'"},
        {{"info", clip, "--start", "1"}, "'--start' belongs to convert only"},
        {{"frame", clip, "1", out + "/f.tif", "--skip-existing"}, "belongs to convert only"},
        {{"frame", clip, "1", out + "/f.tif", "--json"}, "'--json' belongs to info and convert only"},
        {{"convert", clip, out, "--json"}, "option '--json' goes with --list"},
    };
    // The message doubles as the trace label, so a failing case names itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        ExpectOneLineMessage(r, c.message);
    }
    // All cases share one output folder, which must still be empty: a usage error writes nothing.
    EXPECT_TRUE(fs::is_empty(out));
}

// Failures of a well-formed command exit with 1, print nothing on standard output and one line on
// standard error. Frame 30 of the 30-frame clip is one past last_frame 29. A start of 4294967295,
// the largest 32-bit value, leaves the range empty. SlowClip fails for convert and frame alike.
TEST(CliStatus, FailuresExitWith1AndOneLine)
{
    const std::string clip = ShortClip();
    const std::string dir = fixtures::ScratchDir();
    const std::string out = fixtures::ScratchDir();
    const std::string text = dir + "/text.avi";
    ASSERT_TRUE(fixtures::WriteFile(text, "this is no video file\n"));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"info", dir + "/missing.avi"}, "missing.avi' does not exist"},
        {{"info", "--json", dir + "/missing.avi"}, "missing.avi' does not exist"},
        {{"info", text, "--json"}, "' is not a kind of video file this program reads (it reads AVI, "},
        {{"convert", text, out}, "' is not a kind of video file this program reads"},
        {{"info", SoundOnlyClip()}, "cannot read the video stream"},
        {{"frame", SoundOnlyClip(), "0", out + "/f.tif"}, "cannot read the video stream"},
        {{"convert", clip, out, "--start", "20", "--end", "10"}, "the range holds no frame"},
        {{"convert", clip, out, "--start", "30"}, "the range holds no frame"},
        {{"convert", clip, out, "--start", "4294967295"}, "the range holds no frame"},
        {{"convert", SlowClip(), out}, "cannot name frames"},
        {{"frame", SlowClip(), "0", out + "/f.tif"}, "is below 1 frame a second"},
        {{"frame", clip, "30", out + "/f.tif"}, "30 is not a frame of"},
        {{"frame", clip, "4294967295", out + "/f.tif"}, "is not a frame of"},
        {{"convert", clip, dir + "/no-such-folder"}, "output folder"},
        {{"convert", clip, text}, "is not a folder"},
        {{"frame", clip, "0", dir + "/no-such-folder/f.tif"}, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 1);
        // Standard output must stay empty even for info, whose output would otherwise go there.
        EXPECT_EQ(r.out, "");
        ExpectOneLineMessage(r, c.message);
    }
    // The shared output folder stays empty after every case, and the missing folder is not created
    // by any of them.
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_FALSE(fs::exists(dir + "/no-such-folder"));
}

// A file-size limit makes the first still's write stop short: the run ends at once with 1,
// and the partial file is gone. A folder where a still's name is makes frame 2 fail after
// two files were written.
TEST(CliStatus, AFailedWriteStopsTheRunAndLeavesNoPartialFile)
{
    const std::string clip = ShortClip();
    {
        const std::string out = fixtures::ScratchDir();
        CliLaunch launch{{"convert", clip, out}};
        launch.fileSizeLimit = 4096;  // a still of 64 x 48 is 9,472 bytes
        // RunCli sets the limit in the child before execv, so only the program's writes are cut
        // short.
        const CliResult r = RunCli(launch);
        EXPECT_EQ(r.status, 1);
        ExpectOneLineMessage(r, "cannot write '" + out + "/00,00,00,00.tif'");
        EXPECT_TRUE(fs::is_empty(out));
    }
    {
        const std::string out = fixtures::ScratchDir();
        // A folder takes the name of frame 2's still at 25 fps. Frames 0 and 1 are written first,
        // and writing frame 2's file then fails.
        fs::create_directory(out + "/00,00,00,02.tif");
        const CliResult r = RunCli({"convert", clip, out});
        EXPECT_EQ(r.status, 1);
        ExpectOneLineMessage(r, "cannot write '" + out + "/00,00,00,02.tif'");
        const auto files = FolderFiles(out);
        EXPECT_EQ(files.size(), 3u);  // frames 0 and 1, and the folder
        // The run stops at the first failed write, so frame 3 is never written.
        EXPECT_EQ(files.count("00,00,00,03.tif"), 0u);
        EXPECT_TRUE(fs::is_directory(out + "/00,00,00,02.tif"));
    }
}

}  // namespace
