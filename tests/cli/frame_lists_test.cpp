// convert --frames and --times end to end: the frames of a list, given on the command line or in
// a file, each written once whatever order and repeats the list has, each still the very bytes
// `frame` writes for that index; the range's bounds apply first; every bad list, item or
// combination refused before anything is written, naming what is wrong; progress and the
// summary count the listed frames. And --list: the frames a selection would write, as lines or
// one JSON document, nothing written.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// 64 x 48 at 25 frames a second, 90 frames of MPEG-4 with B-frames and a keyframe every 12:
// frames far apart are reached by seeks, neighbours by decoding on.
std::string GopClip()
{
    return fixtures::Video("cli_lists_mpeg4.avi",
                           "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 90 -c:v mpeg4 -q:v 4 -bf 2 -g 12");
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Frame `frame` as `frame` writes it, made once a clip and format.
const std::string& FrameStill(const std::string& clip, uint32_t frame, const std::string& format)
{
    static std::map<std::string, std::string> made;
    const std::string key = clip + " " + std::to_string(frame) + " " + format;
    auto it = made.find(key);
    if (it == made.end()) {
        const std::string out = fixtures::ScratchDir() + "/frame." + (format == "png" ? "png" : "tif");
        const CliResult r = RunCli({"frame", clip, std::to_string(frame), out, "--format", format});
        EXPECT_EQ(r.status, 0) << r.err;
        it = made.emplace(key, fixtures::ReadFile(out)).first;
    }
    return it->second;
}

TEST(CliFrameLists, TheListedFramesEachAsFrameWritesIt)
{
    const std::string clip = GopClip();
    ASSERT_FALSE(clip.empty());
    const std::string listFile = fixtures::ScratchDir() + "/frames.txt";
    ASSERT_TRUE(fixtures::WriteFile(listFile, "# the frames we want\n61\n\n3-5   # a run\r\n89\n4\n"));
    const std::string timesFile = fixtures::ScratchDir() + "/times.txt";
    ASSERT_TRUE(fixtures::WriteFile(timesFile, "2.44\n0.12\n00:00:03.56\n0.199\n"));
    const struct {
        std::vector<std::string> options;
        std::vector<uint32_t> frames;
    } cases[] = {
        {{"--frames", "61,3-5,89,4,40,0"}, {0, 3, 4, 5, 40, 61, 89}},
        {{"--frames", "@" + listFile}, {3, 4, 5, 61, 89}},
        {{"--frames=88,1,2", "--format", "png"}, {1, 2, 88}},
        // The frame on show at each time: 2.44 s starts frame 61, 0.199 s lies inside frame 4.
        {{"--times", "2.44,0.12,00:00:03.56,0.199,0.16"}, {3, 4, 61, 89}},
        {{"--times", "@" + timesFile, "--format", "png"}, {3, 4, 61, 89}},
        // Within the range's bounds.
        {{"--start", "10", "--end-time", "2", "--frames", "10,50,11-12"}, {10, 11, 12, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.options));
        const std::string format = c.options.back() == "png" ? "png" : "tiff";
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", clip, out, "--progress"}, c.options));
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> expected;
        for (const uint32_t frame : c.frames) {
            std::string name = StillName(frame, 25.0);
            if (format == "png")
                name = name.substr(0, name.size() - 3) + "png";
            expected[name] = FrameStill(clip, frame, format);
        }
        const std::map<std::string, std::string> written = FolderFiles(out);
        ASSERT_EQ(written.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            const auto at = written.find(name);
            ASSERT_NE(at, written.end()) << name;
            EXPECT_TRUE(at->second == bytes) << name << " differs from frame's still";
        }
        // The progress and the summary count the frames listed.
        const std::string count = std::to_string(c.frames.size());
        EXPECT_NE(r.err.find(count + "/" + count + " frames"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("wrote " + count + " files"), std::string::npos) << r.err;
    }
}

TEST(CliFrameLists, BadListsAreRefusedBeforeAnythingIsWritten)
{
    const std::string clip = GopClip();
    ASSERT_FALSE(clip.empty());
    const std::string dir = fixtures::ScratchDir();
    ASSERT_TRUE(fixtures::WriteFile(dir + "/empty.txt", "# nothing yet\n\n"));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/bad.txt", "10\n20\n# more\nlast\n"));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/past.txt", "10\n\n95\n"));
    ASSERT_TRUE(fixtures::WriteFile(dir + "/times.txt", "1\n3.6\n"));
    const struct {
        std::vector<std::string> options;
        int status;
        std::string message;
    } cases[] = {
        // The line itself: usage errors naming the item or both options.
        {{"--frames", "10,x2"}, 2, "'10,x2' after --frames holds 'x2', which is not a frame number or a range N-M"},
        {{"--frames", "30-20"}, 2, "'30-20' after --frames holds '30-20', which is a range that runs backwards"},
        {{"--frames", "1,,2"}, 2, "'1,,2' after --frames holds an empty item"},
        {{"--times", "1.5s"}, 2,
         "'1.5s' after --times holds '1.5s', which is not a time (seconds such as 12.5, or HH:MM:SS[.fff])"},
        {{"--frames", "@"}, 2, "'@' after --frames names no list file after '@'"},
        {{"--frames"}, 2, "option '--frames' needs a list of frames"},
        {{"--frames", "1", "--every", "2"}, 2, "options '--frames' and '--every' cannot be used together"},
        {{"--every", "2", "--times", "1"}, 2, "options '--times' and '--every' cannot be used together"},
        {{"--times", "1", "--frames", "1"}, 2, "options '--frames' and '--times' cannot be used together"},
        // The list against the stream and the range.
        {{"--frames", "10,90"}, 1, "frame 90 lies past the end of the stream (its last frame is 89)"},
        {{"--frames", "80-95"}, 1, "frames 80-95 reach past the end of the stream (its last frame is 89)"},
        {{"--frames", "5", "--start", "10"}, 1, "frame 5 lies before the first frame of the range, 10 (--start 10)"},
        {{"--frames", "20-40", "--end-time", "1"}, 1,
         "frames 20-40 reach past the last frame of the range, 25 (--end-time 1)"},
        {{"--times", "3.6"}, 1, "time 3.6 lies past the end of the stream (its last frame is 89)"},
        {{"--times", "0.5", "--start-time", "00:00:01"}, 1,
         "time 0.5 shows frame 12, before the first frame of the range, 25 (--start-time 00:00:01)"},
        // List files.
        {{"--frames", "@" + dir + "/missing.txt"}, 1,
         "cannot read the list file '" + dir + "/missing.txt': No such file or directory"},
        {{"--frames", "@" + dir + "/empty.txt"}, 1, "the list file '" + dir + "/empty.txt' holds no frame numbers"},
        {{"--times", "@" + dir + "/empty.txt"}, 1, "the list file '" + dir + "/empty.txt' holds no times"},
        {{"--frames", "@" + dir + "/bad.txt"}, 1,
         "line 4 of the list file '" + dir + "/bad.txt': 'last' is not a frame number or a range N-M"},
        {{"--frames", "@" + dir + "/past.txt"}, 1,
         "frame 95 (line 3 of the list file '" + dir + "/past.txt') lies past the end of the stream (its last frame "
         "is 89)"},
        {{"--times", "@" + dir + "/times.txt"}, 1,
         "time 3.6 (line 2 of the list file '" + dir + "/times.txt') lies past the end of the stream (its last frame "
         "is 89)"},
        // --list writes nothing: with what writes, no sense.
        {{"--list", "--manifest", dir + "/m.csv"}, 2, "options '--list' and '--manifest' cannot be used together"},
        {{"--list", "--skip-existing"}, 2, "options '--list' and '--skip-existing' cannot be used together"},
        {{"--json"}, 2, "option '--json' goes with --list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.options));
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", clip, out}, c.options));
        EXPECT_EQ(r.status, c.status);
        ExpectOneLineMessage(r, c.message);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_FALSE(fs::exists(dir + "/m.csv"));
    }
    // Only convert takes them.
    const CliResult frame = RunCli({"frame", clip, "3", dir + "/f.tif", "--frames", "3"});
    EXPECT_EQ(frame.status, 2);
    ExpectOneLineMessage(frame, "option '--frames' belongs to convert only");
    const CliResult info = RunCli({"info", clip, "--list"});
    EXPECT_EQ(info.status, 2);
    ExpectOneLineMessage(info, "option '--list' belongs to convert only");
}

// --list prints what a run would write, for every N-th frame and for lists, and writes nothing:
// not into the folder, which need not even be there.
TEST(CliFrameLists, ListShowsTheFramesARunWouldWriteAndWritesNothing)
{
    const std::string clip = GopClip();
    ASSERT_FALSE(clip.empty());
    const std::string out = fixtures::ScratchDir();
    const std::string missing = out + "/not-yet";
    const struct {
        std::vector<std::string> options;
        std::string printed;
    } cases[] = {
        {{"--start", "84"},
         "84\t3.360000\t00,00,03,09.tif\tevery\t\n85\t3.400000\t00,00,03,10.tif\tevery\t\n"
         "86\t3.440000\t00,00,03,11.tif\tevery\t\n87\t3.480000\t00,00,03,12.tif\tevery\t\n"
         "88\t3.520000\t00,00,03,13.tif\tevery\t\n89\t3.560000\t00,00,03,14.tif\tevery\t\n"},
        {{"--every", "40"}, "0\t0.000000\t00,00,00,00.tif\tevery\t\n40\t1.600000\t00,00,01,15.tif\tevery\t\n"
                            "80\t3.200000\t00,00,03,05.tif\tevery\t\n"},
        {{"--frames", "61,3,3", "--names", "take_{frame}", "--format", "png"},
         "3\t0.120000\ttake_03.png\tlisted\t\n61\t2.440000\ttake_61.png\tlisted\t\n"},
        {{"--times", "0.199,2.44", "--json"},
         "{\"file\": \"" + clip + "\", \"stills\": [{\"frame\": 4, \"time\": 0.16, \"file\": \"00,00,00,04.tif\", "
         "\"reason\": \"listed\", \"score\": null}, {\"frame\": 61, \"time\": 2.44, \"file\": \"00,00,02,11.tif\", "
         "\"reason\": \"listed\", \"score\": null}]}\n"},
        {{"--end", "1", "--json"},
         "{\"file\": \"" + clip + "\", \"stills\": [{\"frame\": 0, \"time\": 0, \"file\": \"00,00,00,00.tif\", "
         "\"reason\": \"every\", \"score\": null}, {\"frame\": 1, \"time\": 0.04, \"file\": \"00,00,00,01.tif\", "
         "\"reason\": \"every\", \"score\": null}]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.options));
        for (const std::string& folder : {out, missing}) {
            const CliResult r = RunCli(With({"convert", clip, folder, "--list"}, c.options));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, c.printed);
            EXPECT_EQ(r.err, "");
        }
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_FALSE(fs::exists(missing));
    }
    // The same errors as the run would meet.
    const CliResult past = RunCli({"convert", clip, missing, "--list", "--frames", "90"});
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.out, "");
    ExpectOneLineMessage(past, "frame 90 lies past the end of the stream (its last frame is 89)");
}

}  // namespace
