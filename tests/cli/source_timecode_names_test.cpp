// Stills named by the source's own timecode ({source_timecode}): MPEG-2's GOP headers, a
// QuickTime timecode track counting drop-frame across a minute, a DV tape's timecode frame by
// frame across a break; and the runs whose names would clash, or be nothing, refused before a
// still is written, naming the frames (of a list, the frames listed).
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::string& name, const std::string& a, const std::string& b)
{
    const std::string path = fixtures::ScratchDir() + "/" + name;
    EXPECT_TRUE(fixtures::WriteFile(path, fixtures::ReadFile(a) + fixtures::ReadFile(b)));
    return path;
}

std::string Dv(const std::string& name, const std::string& timecode)
{
    return fixtures::Video(name, "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 25 -pix_fmt yuv420p "
                                 "-c:v dvvideo -timecode " + timecode + " -f dv");
}

TEST(CliSourceTimecodeNames, EachStillIsNamedByItsFramesOwnTimecode)
{
    const std::string tapeA = Dv("tc_tape_a.dv", "10:00:00:00");
    const std::string tapeB = Dv("tc_tape_b.dv", "01:02:03:04");
    const struct {
        const char* name;
        std::string path;
        const char* first;
        const char* last;
        std::vector<std::string> expected;
    } cases[] = {
        {"MPEG-2 GOP headers in a transport stream",
         fixtures::Video("tc_gop.ts", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 40 -c:v mpeg2video -g 12 "
                                      "-bf 2 -timecode 01:02:03:04 -f mpegts"),
         "10", "14", {"01,02,03,14.tif", "01,02,03,15.tif", "01,02,03,16.tif", "01,02,03,17.tif", "01,02,03,18.tif"}},
        {"a drop-frame timecode track across a minute",
         fixtures::Video("tc_drop.mov", "-f lavfi -i testsrc2=size=32x32:rate=30000/1001 -frames:v 1802 -c:v mpeg4 "
                                        "-g 300 -timecode '10:00:00;00'"),
         "1798", "1801", {"10,00,59;28.tif", "10,00,59;29.tif", "10,01,00;02.tif", "10,01,00;03.tif"}},
        {"a tape whose timecode breaks", Joined("tc_break.dv", tapeA, tapeB), "23", "26",
         {"01,02,03,04.tif", "01,02,03,05.tif", "10,00,00,23.tif", "10,00,00,24.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli({"convert", c.path, out, "--names", "{source_timecode}", "--start", c.first, "--end",
                                    c.last, "-q"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(out), c.expected);
    }
}

TEST(CliSourceTimecodeNames, RunsWhoseNamesWouldClashAreRefusedBeforeAnyStill)
{
    const std::string tape = Dv("tc_tape_a.dv", "10:00:00:00");
    const std::string twice = Joined("tc_twice.dv", tape, tape);
    const std::string plain = fixtures::Video("tc_plain.avi", "-f lavfi -i testsrc2=size=32x32:rate=25 -frames:v 5 "
                                                              "-c:v ffv1");
    const struct {
        std::string path;
        const char* pattern;
        std::string message;
    } cases[] = {
        {twice, "{source_timecode}",
         "the name pattern '{source_timecode}' gives frames 0 and 25 the same name: the source's timecode repeats or "
         "is missing there; add {frame} or {timecode}"},
        {plain, "{source_timecode}",
         "the name pattern '{source_timecode}' gives frame 0 no name: the source states no timecode for it; add "
         "{frame} or {timecode}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli({"convert", c.path, out, "--names", c.pattern, "-q"});
        EXPECT_EQ(r.status, 2);
        ExpectOneLineMessage(r, c.message);
        EXPECT_TRUE(Names(out).empty());
    }
    // A list is checked for the frames it lists: two of one timecode clash, others do not (the
    // tape twice: frame 25 + k has frame k's timecode); --list refuses as the run does.
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "--list" : "run");
        const std::string folder = fixtures::ScratchDir();
        std::vector<std::string> args = {"convert", twice, folder, "--names", "{source_timecode}", "-q", "--frames"};
        args.push_back("3,4,30,29");
        if (list)
            args.push_back("--list");
        const CliResult clash = RunCli(args);
        EXPECT_EQ(clash.status, 2);
        ExpectOneLineMessage(clash, "the name pattern '{source_timecode}' gives frames 4 and 29 the same name");
        EXPECT_TRUE(Names(folder).empty());
        args[7] = "3,30";
        const CliResult apart = RunCli(args);
        ASSERT_EQ(apart.status, 0) << apart.err;
        if (list)
            EXPECT_EQ(apart.out, "3\t0.120000\t10,00,00,03.tif\tlisted\t\n30\t1.200000\t10,00,00,05.tif\tlisted\t\n");
        else
            EXPECT_EQ(Names(folder), (std::vector<std::string>{"10,00,00,03.tif", "10,00,00,05.tif"}));
    }
    // With a field that keeps them apart, the frames without a timecode are named by the rest.
    const std::string out = fixtures::ScratchDir();
    const CliResult r = RunCli({"convert", plain, out, "--names", "{source_timecode}{frame}", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(out), (std::vector<std::string>{"0.tif", "1.tif", "2.tif", "3.tif", "4.tif"}));
}

}  // namespace
