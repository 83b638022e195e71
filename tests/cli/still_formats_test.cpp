// The still formats end to end: the text --provenance writes into a still (the same file from
// convert, frame to a file and frame to standard output; read back by exiftool and ImageMagick),
// the names --names makes, and what JPEG's --quality and --chroma change.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "convert/still_origin.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `text` with each line feed as `mark`: how exiftool and ImageMagick's EXIF lines show one.
std::string LineFeedsAs(std::string text, char mark)
{
    std::replace(text.begin(), text.end(), '\n', mark);
    return text;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& [name, content] : FolderFiles(folder))
        names.push_back(name);
    return names;
}

// A copy of the short clip under a name that is not ASCII.
std::string AccentedClip()
{
    const std::string path = fixtures::ScratchDir() + "/sc\xc3\xa8ne 1.avi";  // "scène 1.avi"
    fs::copy_file(ShortClip(), path);
    return path;
}

// Frame 7 of the short clip (25 frames a second) in each format: convert (amid other frames,
// encoded on several threads), frame to a file and frame to standard output write the same
// bytes; exiftool reads the source's name (not its folder), the frame, its time and timecode,
// the picture options and the program's version; ImageMagick shows them too (PNG's text in
// UTF-8 only exiftool reads: identify is asked of the ASCII name).
TEST(CliProvenance, EveryWayOfWritingAFrameGivesTheSameFileWithItsOrigin)
{
    const std::string software = std::string("Stillcutter ") + ProgramVersion();
    const struct {
        const char* format;
        const char* extension;
        std::vector<std::string> options;       // for all three commands
        std::vector<std::string> frameOptions;  // for frame to a file, whose name says the rest
        const char* picture;
        const char* exiftoolTag;
        const char* identifyDescription;  // identify's line of the description, before it
        const char* identifySoftware;
        char identifyLineFeed;
    } formats[] = {
        {"tiff", "tif", {}, {}, "as stored", "ImageDescription", "comment: ", "tiff:software: ", '\n'},
        {"tiff-deflate", "tif", {}, {"--format", "tiff-deflate"}, "as stored", "ImageDescription", "comment: ",
         "tiff:software: ", '\n'},
        {"png", "png", {}, {}, "as stored", "Description", "Description: ", "Software: ", '\n'},
        {"png", "png", {"--depth", "16"}, {}, "16 bits a sample", "Description", "Description: ", "Software: ",
         '\n'},
        {"jpeg", "jpg", {}, {}, "as stored", "ImageDescription", "exif:ImageDescription: ", "exif:Software: ", '.'},
    };
    for (const std::string& source : {AccentedClip(), ShortClip()}) {
        const std::string name = fs::path(source).filename().string();
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x7F; });
        // frame is given the same file by another path: only the name is written.
        const std::string otherPath = (fs::path(source).parent_path() / "." / name).string();
        for (const auto& f : formats) {
            SCOPED_TRACE(name + ", " + f.format + " " + (f.options.empty() ? "" : f.options[0]));
            const std::string out = fixtures::ScratchDir();
            const CliResult converted =
                RunCli(With({"convert", source, out, "--format", f.format, "--provenance", "--start", "5", "--end",
                             "9", "--every", "2"},
                            f.options));
            ASSERT_EQ(converted.status, 0) << converted.err;
            const std::string path = out + "/00,00,00,07." + f.extension;
            const std::string still = fixtures::ReadFile(path);
            ASSERT_FALSE(still.empty());

            const std::string file = fixtures::ScratchDir() + "/f." + f.extension;
            const CliResult toFile =
                RunCli(With(With({"frame", otherPath, "7", file, "--provenance"}, f.options), f.frameOptions));
            ASSERT_EQ(toFile.status, 0) << toFile.err;
            EXPECT_TRUE(fixtures::ReadFile(file) == still);
            const CliResult toStdout =
                RunCli(With({"frame", otherPath, "7", "-", "--provenance", "--format", f.format}, f.options));
            ASSERT_EQ(toStdout.status, 0) << toStdout.err;
            EXPECT_TRUE(toStdout.out == still) << toStdout.out.size() << " bytes against " << still.size();

            const std::string description = "Source: " + name + "\nFrame: 7\nTime: 0.28 s\nTimecode: 00,00,00,07\n"
                                            "Picture: " + f.picture;
            EXPECT_EQ(ToolOutput("exiftool -s -s -s -Description -ImageDescription -Software " + Quoted(path)),
                      LineFeedsAs(description, '.') + "\n" + software + "\n");
            if (ascii) {
                const std::string shown = ToolOutput("identify -verbose " + Quoted(path));
                EXPECT_TRUE(Has(shown, f.identifyDescription + LineFeedsAs(description, f.identifyLineFeed) + "\n"))
                    << shown;
                EXPECT_TRUE(Has(shown, f.identifySoftware + software + "\n")) << shown;
            }
        }
    }
}

// Without --provenance no still carries a description, and the TIFF of --format tiff is the
// one written without the option (the dialog program's: CliConvert), frame's too.
TEST(CliProvenance, WithoutItNoTextAndTheTiffAsBefore)
{
    const std::string clip = ShortClip();
    const std::string plain = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", clip, plain, "--end", "9"}).status, 0);
    const auto before = FolderFiles(plain);
    ASSERT_EQ(before.size(), 10u);
    const std::string tiff = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", clip, tiff, "--end", "9", "--format", "tiff"}).status, 0);
    EXPECT_TRUE(FolderFiles(tiff) == before);
    const std::string frame = fixtures::ScratchDir() + "/f.tif";
    ASSERT_EQ(RunCli({"frame", clip, "7", frame}).status, 0);
    EXPECT_TRUE(fixtures::ReadFile(frame) == before.at("00,00,00,07.tif"));

    for (const char* format : {"tiff", "tiff-deflate", "png", "jpeg"}) {
        SCOPED_TRACE(format);
        const std::string out = fixtures::ScratchDir();
        ASSERT_EQ(RunCli({"convert", clip, out, "--end", "0", "--format", format}).status, 0);
        ASSERT_EQ(FolderFiles(out).size(), 1u);
        const std::string path = out + "/" + FolderFiles(out).begin()->first;
        EXPECT_EQ(ToolOutput("exiftool -s -s -s -Description -ImageDescription " + Quoted(path)), "");
    }
}

// --names: each field as the folder shows it, the extension the format's.
TEST(CliNames, PatternsNameTheFilesInTheFormatsExtension)
{
    const std::string accented = AccentedClip();
    const struct {
        std::string clip;
        std::vector<std::string> options;
        std::vector<std::string> names;
    } cases[] = {
        {accented, {"--names", "{source}_{frame}", "--format", "png", "--start", "7", "--end", "9"},
         {"sc\xc3\xa8ne 1_07.png", "sc\xc3\xa8ne 1_08.png", "sc\xc3\xa8ne 1_09.png"}},
        {accented, {"--names", "{frame:06}", "--format", "png", "--start", "7", "--end", "9"},
         {"000007.png", "000008.png", "000009.png"}},
        {accented, {"--names", "{time}", "--format", "png", "--start", "7", "--end", "9"},
         {"0.280.png", "0.320.png", "0.360.png"}},
        // At 30000/1001 frames a second: frame k at k x 0.0333667 s, rounded to three decimals.
        {NtscClip(), {"--names", "t{time}s", "--format", "png", "--end", "3"},
         {"t0.000s.png", "t0.033s.png", "t0.067s.png", "t0.100s.png"}},
        {accented, {"--format", "png", "--start", "29"}, {"00,00,01,04.png"}},
        {accented, {"--names", "{frame}", "--format", "jpeg", "--end", "0"}, {"00.jpg"}},
        {accented, {"--names", "{frame}", "--format", "tiff-deflate", "--end", "0"}, {"00.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", c.clip, out}, c.options));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(out), c.names);
    }
}

// Three decimals tell frames apart up to 1000 frames a second: a pattern that only {time}
// keeps apart, on a stream of 2000, is a usage error before anything is written, unless the
// frames taken are far enough apart or another field keeps them apart.
TEST(CliNames, TimeAloneAbove1000FramesASecondIsAUsageError)
{
    const std::string clip = fixtures::Video("cli_ffv1_64x48_2000.mov",
                                             "-f lavfi -i testsrc=size=64x48:rate=2000 -frames:v 10 -c:v ffv1 -r 2000");
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Has(RunCli({"info", clip}).out, "\nrate: 2000\n"));
    const std::string repeated = " the name of the frame before it: this stream has more than 1000 frames a "
                                 "second; add {frame} or {timecode}";
    const struct {
        std::vector<std::string> options;
        int status;
        std::string message;  // "" for none
        std::vector<std::string> names;
    } cases[] = {
        {{"--names", "{time}"}, 2, "the name pattern '{time}' gives frame 2" + repeated, {}},
        {{"--names", "{source}-{time}", "--start", "5"}, 2,
         "the name pattern '{source}-{time}' gives frame 6" + repeated, {}},
        {{"--names", "{time}", "--every", "2"}, 0, "",
         {"0.000.png", "0.001.png", "0.002.png", "0.003.png", "0.004.png"}},
        {{"--names", "{time}_{frame}", "--end", "2"}, 0, "", {"0.000_00.png", "0.001_01.png", "0.001_02.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : ""));
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", clip, out, "--format", "png"}, c.options));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message.empty() ? "" : "stillcutter-cli: " + c.message + "\n");
        EXPECT_EQ(Names(out), c.names);
    }
}

// JPEG: the quality and the chroma sampling asked for are the file's (ImageMagick's estimate
// of the quality, its sampling factors), and each step down takes fewer bytes; the defaults are
// 92 and 4:4:4.
TEST(CliJpeg, QualityAndChromaAsAskedEachStepDownSmaller)
{
    const std::string clip = LongClip();
    const auto run = [&](const std::vector<std::string>& options) {
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", clip, out, "--format", "jpeg", "--end", "4"}, options));
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    };
    const auto bytes = [](const std::string& folder) {
        size_t total = 0;
        for (const auto& [name, content] : FolderFiles(folder))
            total += content.size();
        return total;
    };
    const std::string standard = run({});
    ASSERT_EQ(FolderFiles(standard).size(), 5u);
    EXPECT_TRUE(FolderFiles(run({"--quality", "92", "--chroma", "444"})) == FolderFiles(standard));
    const struct {
        std::vector<std::string> options;
        const char* identified;  // quality and sampling factors
        bool smaller;            // than the default's
    } cases[] = {
        {{}, "92 1x1,1x1,1x1", false},
        {{"--quality", "50"}, "50 1x1,1x1,1x1", true},
        {{"--chroma", "420"}, "92 2x2,1x1,1x1", true},
        {{"--quality", "50", "--chroma", "420"}, "50 2x2,1x1,1x1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identified);
        const std::string out = c.options.empty() ? standard : run(c.options);
        for (const auto& [name, content] : FolderFiles(out))
            EXPECT_EQ(ToolOutput("identify -format '%Q %[jpeg:sampling-factor]' " + Quoted(out + "/" + name)),
                      c.identified)
                << name;
        if (c.smaller) {
            EXPECT_LT(bytes(out), bytes(standard));
        }
    }
    EXPECT_LT(bytes(run({"--quality", "50", "--chroma", "420"})), bytes(run({"--quality", "50"})));
}

}  // namespace
