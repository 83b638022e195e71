// stillcutter-cli convert and frame, end to end: the names written and nothing else, the
// bytes of the dialog program's writer, resuming with --skip-existing, progress, Ctrl-C.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "stills/write_tiff.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// Frames first..last of the reference, for a sub-range.
std::map<std::string, std::string> Slice(const std::map<std::string, std::string>& all,
                                         uint32_t first, uint32_t last, double fps)
{
    std::map<std::string, std::string> part;
    for (uint32_t i = first; i <= last; ++i)
        part[StillName(i, fps)] = all.at(StillName(i, fps));
    return part;
}

// Compares two folders' files by name, then by content, without printing megabytes.
void ExpectSameFiles(const std::map<std::string, std::string>& expected,
                     const std::map<std::string, std::string>& actual)
{
    std::vector<std::string> expectedNames, actualNames;
    for (const auto& [name, _] : expected)
        expectedNames.push_back(name);
    for (const auto& [name, _] : actual)
        actualNames.push_back(name);
    ASSERT_EQ(expectedNames, actualNames);
    for (const auto& [name, content] : expected)
        EXPECT_TRUE(actual.at(name) == content) << name << " differs from the dialog's file";
}

TEST(CliConvert, WritesTheRangeUnderItsNamesAndNothingElse)
{
    const std::string clip = ShortClip();
    const auto reference = ReferenceStills(clip, 0, 29);
    ASSERT_EQ(reference.size(), 30u);
    EXPECT_EQ(reference.count("00,00,01,04.tif"), 1u);

    const struct {
        const char* name;
        std::vector<std::string> options;
        uint32_t first, last;
    } cases[] = {
        {"whole stream", {}, 0, 29},
        {"start and end", {"--start", "10", "--end", "12"}, 10, 12},
        {"start equal to end", {"--start=7", "--end=7"}, 7, 7},
        {"start only", {"--start", "25"}, 25, 29},
        {"end only", {"--end", "3"}, 0, 3},
        {"end past the last frame", {"--start", "20", "--end", "1000"}, 20, 29},
        {"end at the largest frame number", {"--start", "28", "--end", "4294967295"}, 28, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args{"convert", clip, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");  // not a terminal and no --progress: silent
        ExpectSameFiles(Slice(reference, c.first, c.last, 25), FolderFiles(out));
    }
}

// Files the run does not name stay as they are; files of the names it writes are replaced;
// the folder text is used as given (here with a trailing slash: "out//00,...").
TEST(CliConvert, LeavesOtherFilesAloneAndReplacesItsOwn)
{
    const std::string clip = ShortClip();
    const auto reference = ReferenceStills(clip, 0, 1);
    const std::string out = fixtures::ScratchDir();
    ASSERT_TRUE(fixtures::WriteFile(out + "/notes.txt", "keep me"));
    ASSERT_TRUE(fixtures::WriteFile(out + "/00,00,00,05.tif", "not this run's"));
    ASSERT_TRUE(fixtures::WriteFile(out + "/00,00,00,01.tif", std::string(500000, 'x')));
    const CliResult r = RunCli({"convert", clip, out + "/", "--end", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto files = FolderFiles(out);
    EXPECT_EQ(files["notes.txt"], "keep me");
    EXPECT_EQ(files["00,00,00,05.tif"], "not this run's");
    EXPECT_TRUE(files["00,00,00,00.tif"] == reference.at("00,00,00,00.tif"));
    EXPECT_TRUE(files["00,00,00,01.tif"] == reference.at("00,00,00,01.tif"));
    EXPECT_EQ(files.size(), 4u);
}

// At 30000/1001 the names follow the fixed-point timecode (frame 30 is 00,00,01,01).
TEST(CliConvert, NamesFollowTheTimecodeAtNtscRate)
{
    const std::string clip = NtscClip();
    const auto reference = ReferenceStills(clip, 28, 32);
    const std::string out = fixtures::ScratchDir();
    const CliResult r = RunCli({"convert", clip, out, "--start", "28", "--end", "32"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSameFiles(reference, FolderFiles(out));
    EXPECT_EQ(FolderFiles(out).count("00,00,01,01.tif"), 1u);
}

TEST(CliFrame, WritesOneFrameUnderTheGivenName)
{
    const std::string clip = ShortClip();
    const auto reference = ReferenceStills(clip, 0, 29);
    const std::string out = fixtures::ScratchDir();
    for (uint32_t n : {0u, 17u, 29u, 3u}) {  // in any order: each fetch is frame-accurate
        SCOPED_TRACE(n);
        const std::string path = out + "/frame" + std::to_string(n) + ".tif";
        const CliResult r = RunCli({"frame", clip, std::to_string(n), path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fixtures::ReadFile(path) == reference.at(StillName(n, 25)));
    }
}

// A run cut short leaves complete files and a missing or short tail; --skip-existing keeps
// what is complete (even a same-sized file of other content: it is not looked into) and
// writes the rest.
TEST(CliConvert, SkipExistingResumesARunThatWasCutShort)
{
    const std::string clip = ShortClip();
    const auto reference = ReferenceStills(clip, 0, 29);
    const std::string out = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", clip, out, "--end", "19"}).status, 0);
    const std::string kept = out + "/00,00,00,03.tif";
    const std::string marker(TiffFileSize(64, 48), 'k');
    ASSERT_TRUE(fixtures::WriteFile(kept, marker));
    ASSERT_TRUE(fixtures::WriteFile(out + "/00,00,00,19.tif", "cut"));  // short: rewritten
    fs::remove(out + "/00,00,00,12.tif");                                 // missing: written

    const CliResult r = RunCli({"convert", clip, out, "--skip-existing"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto files = FolderFiles(out);
    EXPECT_EQ(files.at("00,00,00,03.tif"), marker);
    files.erase("00,00,00,03.tif");
    auto expected = reference;
    expected.erase("00,00,00,03.tif");
    ExpectSameFiles(expected, files);

    // Without the option the same run replaces the odd file.
    ASSERT_EQ(RunCli({"convert", clip, out, "--start", "3", "--end", "3"}).status, 0);
    EXPECT_TRUE(fixtures::ReadFile(kept) == reference.at("00,00,00,03.tif"));
}

TEST(CliConvert, ProgressGoesToStandardErrorOnlyWhenAskedFor)
{
    const std::string clip = ShortClip();
    const struct {
        std::vector<std::string> options;
        bool lines;
    } cases[] = {{{"--progress"}, true}, {{"--progress", "-q"}, false}, {{"--quiet"}, false}};
    for (const auto& c : cases) {
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args{"convert", clip, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        if (!c.lines) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        const auto lines = Lines(r.err);
        ASSERT_GE(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[lines.size() - 2].rfind("30/30 frames, ", 0), 0u) << r.err;
        EXPECT_EQ(lines.back().rfind("wrote 30 files in ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
}

// On a terminal the progress is one line, rewritten in place (carriage return, then the text
// and an erase to the end of the line), ended by a line end when the run is over.
TEST(CliConvert, ProgressOnATerminalUpdatesOneLineInPlace)
{
    const std::string out = fixtures::ScratchDir();
    CliLaunch launch{{"convert", ShortClip(), out}};
    launch.stderrIsTerminal = true;
    const CliResult r = RunCli(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("\r", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("30/30 frames, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\033[K"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wrote 30 files in "), std::string::npos) << r.err;
    // Quiet keeps even the terminal clean.
    launch.args.push_back("-q");
    EXPECT_EQ(RunCli(launch).err, "");
}

// The finished stills in `folder`: final names, not the hidden temporary ones.
size_t StillCount(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        count += name[0] != '.' && entry.path().extension() == ".tif";
    }
    return count;
}

// Ctrl-C in mid-run: the frame in hand is finished, no partial file stays, status 130. The run
// is stopped (SIGSTOP) once 5 stills exist, so the interrupt always reaches it mid-run: sent
// while it stands still, it is taken as the run goes on (SIGCONT).
TEST(CliConvert, InterruptFinishesTheFrameInHandAndExits130)
{
    const std::string clip = LongClip();
    const std::string out = fixtures::ScratchDir();
    const std::string logs = fixtures::ScratchDir();
    struct Child {
        pid_t pid;
        ~Child()  // a run the test gave up on is not left behind, stopped
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                WaitCli(pid);
            }
        }
    } child{StartCli({"convert", clip, out}, logs)};
    ASSERT_GT(child.pid, 0);
    size_t stopped = 0;
    const bool stoppedMidRun = StopWhen(child.pid, [&] { return (stopped = StillCount(out)) >= 5; });
    if (!stoppedMidRun)
        child.pid = 0;  // ended, and collected
    ASSERT_TRUE(stoppedMidRun) << "the run ended before 5 stills existed: "
                               << fixtures::ReadFile(logs + "/stderr.txt");
    ASSERT_LT(stopped, 300u);
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    ASSERT_EQ(::kill(child.pid, SIGCONT), 0);
    const int status = WaitCli(std::exchange(child.pid, 0));
    const std::string err = fixtures::ReadFile(logs + "/stderr.txt");
    EXPECT_EQ(status, 130) << err;

    // The stills of the stop, and at most the one in hand then; each of them whole, and no
    // temporary part left.
    const auto files = FolderFiles(out);
    EXPECT_GE(files.size(), stopped);
    EXPECT_LE(files.size(), stopped + 1);
    for (const auto& [name, content] : files) {
        EXPECT_NE(name[0], '.') << name << " was left";
        EXPECT_EQ(content.size(), TiffFileSize(320, 240)) << name << " is not complete";
    }
    EXPECT_NE(err.find("interrupted after " + std::to_string(files.size()) + " of 300 frames"),
              std::string::npos)
        << err;
}

// SIGKILL at any moment (a crash, a machine losing power mid-run) never leaves part of a still
// under a frame's name: every file under those names is complete, the dead run's part is a
// hidden temporary file beside them, and the next run into the folder removes it (and only
// the parts of dead processes).
TEST(CliConvert, AKilledRunLeavesOnlyWholeStillsAndTheNextRunClearsUp)
{
    // 2.7 MB stills, so that a kill often lands in the middle of one.
    const std::string clip =
        fixtures::Video("kill_1280x720.avi", "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 60 -c:v ffv1");
    ASSERT_FALSE(clip.empty());
    const std::string logs = fixtures::ScratchDir();
    const pid_t dead = ::fork();  // a process id that no longer runs
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(WaitCli(dead), 0);
    const auto isPart = [](const std::string& name) { return name.rfind(".stillcutter-", 0) == 0; };
    int killedMidStill = 0;
    for (int delay : {30, 55, 80, 105, 130, 155, 180, 205, 230}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        const std::string out = fixtures::ScratchDir();
        const pid_t pid = StartCli({"convert", clip, out}, logs);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(pid, SIGKILL);
        WaitCli(pid);
        for (const auto& [name, content] : FolderFiles(out)) {
            if (isPart(name))
                ++killedMidStill;
            else
                EXPECT_EQ(content.size(), TiffFileSize(1280, 720)) << name << " is not complete";
        }
        // A part of another dead run, and one of a live run writing into the same folder.
        const std::string other = out + "/.stillcutter-" + std::to_string(dead) + "-3.part";
        const std::string live = out + "/.stillcutter-1-4.part";
        ASSERT_TRUE(fixtures::WriteFile(other, "left by a dead run"));
        ASSERT_TRUE(fixtures::WriteFile(live, "being written"));
        const CliResult r = RunCli({"convert", clip, out, "--start", "59"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [name, content] : FolderFiles(out))
            EXPECT_TRUE(!isPart(name) || out + "/" + name == live) << name << " was left";
    }
    RecordProperty("killed_mid_still", killedMidStill);
}

// The summary line after a conversion says how many chunks the decoder concealed or lost, when
// any.
TEST(CliConvert, TheSummarySaysWhatTheDecoderConcealed)
{
    const std::string intact = fixtures::ReadFile(fixtures::Video(
        "cli_damage_mpeg4.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 20 -c:v mpeg4 -q:v 5 -bf 0 -g 100"));
    ASSERT_FALSE(intact.empty());
    const std::string dir = fixtures::ScratchDir();
    const std::string damaged = dir + "/damaged.avi", clean = dir + "/clean.avi";
    ASSERT_TRUE(fixtures::WriteFile(damaged, avi_writer::DamageChunks(intact, {5, 12}, false)));
    ASSERT_TRUE(fixtures::WriteFile(clean, intact));
    for (const bool hit : {true, false}) {
        SCOPED_TRACE(hit ? "damaged" : "intact");
        const CliResult r = RunCli({"convert", "--progress", hit ? damaged : clean, fixtures::ScratchDir()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().find("damaged chunks: 2 concealed by the decoder, 0 lost") != std::string::npos, hit)
            << lines.back();
    }
}

}  // namespace
