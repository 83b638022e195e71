// The still options on the command line (--format, --quality, --chroma, --provenance, convert's
// --names and --manifest): what each stores, the still format in force (frame's from OUT's
// extension), and the usage errors naming them.
#include "cli_fixtures.h"
#include "cli_options.h"
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;
using stills::ChromaSampling;
using stills::StillFormatId;

namespace {

TEST(CliStillOptions, StoredAsGiven)
{
    const struct {
        std::vector<std::string> args;
        stills::StillSettings still;
        bool formatGiven;
        std::optional<std::string> names, manifest;
    } cases[] = {
        {{"convert", "f", "o"}, {}, false, {}, {}},
        {{"convert", "f", "o", "--format", "tiff-deflate"}, {StillFormatId::TiffDeflate}, true, {}, {}},
        {{"convert", "f", "o", "--format=png", "--provenance"}, {StillFormatId::Png, 92, ChromaSampling::Full444, true},
         true, {}, {}},
        {{"--chroma", "420", "convert", "f", "o", "--format", "jpeg", "--quality", "1"},
         {StillFormatId::Jpeg, 1, ChromaSampling::Half420}, true, {}, {}},
        {{"frame", "f", "0", "x.jpg", "--quality=100", "--chroma=444"},
         {StillFormatId::Jpeg, 100, ChromaSampling::Full444}, false, {}, {}},
        {{"convert", "f", "o", "--names", "{frame:04}-{source}", "--manifest", "run.jsonl"}, {}, false,
         "{frame:04}-{source}", "run.jsonl"},
        {{"convert", "--names={time}", "f", "o", "--manifest=-"}, {}, false, "{time}", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_EQ(parsed.usageError, "");
        const stills::StillSettings& still = parsed.options.still;
        EXPECT_TRUE(still == c.still) << "format " << static_cast<int>(still.format) << ", quality " << still.quality
                                      << ", chroma " << static_cast<int>(still.chroma) << ", provenance "
                                      << still.provenance;
        EXPECT_EQ(parsed.options.formatGiven, c.formatGiven);
        EXPECT_EQ(parsed.options.namePattern, c.names);
        EXPECT_EQ(parsed.options.manifest, c.manifest);
    }
}

// frame: OUT's extension names the format, in any case, unless it names none (then --format
// or TIFF); a --format given agrees with it when the extension is one of its own.
TEST(CliStillOptions, FrameTakesTheFormatOutsExtensionNames)
{
    const struct {
        std::string out;
        std::vector<std::string> options;
        StillFormatId format;
    } cases[] = {
        {"x.png", {}, StillFormatId::Png},
        {"x.PNG", {}, StillFormatId::Png},
        {"x.JPG", {}, StillFormatId::Jpeg},
        {"sub/x.jpeg", {"--quality", "80"}, StillFormatId::Jpeg},
        {"x.jpg", {"--format", "jpeg"}, StillFormatId::Jpeg},
        {"x.tif", {}, StillFormatId::Tiff},
        {"x.TIFF", {"--format", "tiff"}, StillFormatId::Tiff},
        {"x.tiff", {"--format", "tiff-deflate"}, StillFormatId::TiffDeflate},
        {"x.Tif", {"--format=tiff-deflate"}, StillFormatId::TiffDeflate},
        {"x.png", {"--format", "png", "--depth", "16"}, StillFormatId::Png},
        {"-", {}, StillFormatId::Tiff},
        {"-", {"--format", "jpeg"}, StillFormatId::Jpeg},
        {"x", {}, StillFormatId::Tiff},
        {"x.dat", {}, StillFormatId::Tiff},
        {"x.dat", {"--format", "png"}, StillFormatId::Png},
        {"dir.png/x", {}, StillFormatId::Tiff},
        {".png", {}, StillFormatId::Tiff},
        {"x.png.tif", {}, StillFormatId::Tiff},
        // An image format no still is written in names none here; frame refuses it before it
        // reads the video (CliFrameOutput).
        {"x.bmp", {"--format", "png"}, StillFormatId::Png},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"frame", "f", "0", c.out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(Joined(args));
        const ParsedCommandLine parsed = ParseCommandLine(args);
        ASSERT_EQ(parsed.usageError, "");
        EXPECT_EQ(static_cast<int>(parsed.options.still.format), static_cast<int>(c.format));
    }
    // convert has no name to take it from: TIFF unless --format says otherwise.
    EXPECT_EQ(ParseCommandLine({"convert", "f.png", "o.jpg"}).options.still.format, StillFormatId::Tiff);
}

TEST(CliStillOptions, UsageErrorsNamingThem)
{
    const std::string notFormat = " is not a still format (tiff, tiff-deflate, png or jpeg)";
    const std::string sixteen = "16-bit stills cannot be JPEG (8 bits a sample): '--depth 16' with jpeg";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"convert", "f", "o", "--format", "gif"}, "'gif' after --format" + notFormat},
        {{"frame", "f", "0", "x.tif", "--format=JPEG"}, "'JPEG' after --format" + notFormat},
        {{"convert", "f", "o", "--format"}, "option '--format' needs tiff, tiff-deflate, png or jpeg"},
        {{"frame", "f", "0", "x.png", "--format", "jpeg"}, "option '--format jpeg' disagrees with the extension of 'x.png'"},
        {{"frame", "f", "0", "d/x.TIF", "--format", "png"}, "option '--format png' disagrees with the extension of 'd/x.TIF'"},
        {{"frame", "f", "0", "x.jpeg", "--format", "tiff-deflate"},
         "option '--format tiff-deflate' disagrees with the extension of 'x.jpeg'"},
        {{"frame", "f", "0", "x.jpg", "--depth", "16"}, sixteen},
        {{"frame", "f", "0", "-", "--format", "jpeg", "--depth=16"}, sixteen},
        {{"convert", "f", "o", "--depth", "16", "--format", "jpeg"}, sixteen},
        {{"convert", "f", "o", "--quality", "50"}, "option '--quality' goes with the jpeg format"},
        {{"frame", "f", "0", "x.png", "--chroma", "420"}, "option '--chroma' goes with the jpeg format"},
        {{"frame", "f", "0", "x.tif", "--format", "tiff-deflate", "--quality", "50"},
         "option '--quality' goes with the jpeg format"},
        {{"convert", "f", "o", "--format", "jpeg", "--quality", "0"}, "'0' after --quality is not a quality from 1 to 100"},
        {{"convert", "f", "o", "--format", "jpeg", "--quality=101"}, "'101' after --quality is not a quality from 1 to 100"},
        {{"convert", "f", "o", "--format", "jpeg", "--quality", "9.5"}, "'9.5' after --quality is not a quality from 1 to 100"},
        {{"convert", "f", "o", "--format", "jpeg", "--quality"}, "option '--quality' needs a quality from 1 to 100"},
        {{"convert", "f", "o", "--format", "jpeg", "--chroma", "422"}, "'422' after --chroma is not 444 or 420"},
        {{"convert", "f", "o", "--format", "jpeg", "--chroma"}, "option '--chroma' needs 444 or 420"},
        {{"convert", "f", "o", "--provenance=yes"}, "unknown option '--provenance=yes'"},
        {{"convert", "f", "o", "--names"}, "option '--names' needs a pattern"},
        // The pattern is checked as the command line is read (its rules are the name maker's).
        {{"convert", "--names=a/b", "f", "o"}, "the name pattern 'a/b' holds a '/': stills go into the output folder"},
        {{"convert", "f", "o", "--names", "{source}"},
         "the name pattern '{source}' cannot keep names apart: it needs {timecode}, {frame}, {time} or {source_timecode}"},
        {{"convert", "f", "o", "--manifest"}, "option '--manifest' needs a file name"},
        {{"frame", "f", "0", "x.tif", "--names", "{frame}"}, "option '--names' belongs to convert only"},
        {{"frame", "f", "0", "x.tif", "--manifest", "m.csv"}, "option '--manifest' belongs to convert only"},
        {{"info", "f", "--format", "png"}, "option '--format' belongs to convert and frame only"},
        {{"info", "f", "--provenance"}, "option '--provenance' belongs to convert and frame only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        EXPECT_EQ(ParseCommandLine(c.args).usageError, c.message);
    }

    // Through the program: status 2, the message, nothing written.
    const std::string clip = ShortClip();
    const std::string out = fixtures::ScratchDir();
    for (const auto& [args, message] :
         {std::pair{std::vector<std::string>{"frame", clip, "0", out + "/x.png", "--format", "jpeg"},
                    "option '--format jpeg' disagrees with the extension of '" + out + "/x.png'"},
          std::pair{std::vector<std::string>{"convert", clip, out, "--chroma", "420"},
                    std::string("option '--chroma' goes with the jpeg format")}}) {
        SCOPED_TRACE(message);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "stillcutter-cli: " + message + " (see 'stillcutter-cli --help')\n");
    }
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
