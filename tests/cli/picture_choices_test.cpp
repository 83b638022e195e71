// convert's choices that look at the pictures, end to end, on clips made at test time (shots
// joined at known cuts, with a flash and a fade through black; a frozen picture, a capture that
// shows each picture twice and a slow pan; a pan smeared by motion blur of known length on each
// frame): --scenes, --sharpest, --sharpest-every and --skip-duplicates after each choice write
// exactly the frames they choose, each the bytes `frame` writes for its index, each with its
// reason and score in the manifest; --list and --list --json print those frames and scores;
// the progress counts "at most" the run's frames; bad values and combinations are usage errors
// before anything is written; a --skip-existing rerun keeps the chosen stills; a stop while the
// pictures are analysed ends the run or the list with status 130.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "support/analysis_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// The motion blur clip as the sharpness tests code it (many bits, so that coding does not blur
// some frames more than others): the smear's length on each frame (1: none), the least of each
// stretch of five at frames 2, 9 and 10; of each stretch of three at 2, 4, 7, 10 and 12.
constexpr analysisclips::Coding kFineH264 = {"h264_fine", "-c:v libx264 -preset veryfast -crf 10 -g 50 -pix_fmt yuv420p",
                                             ".mp4"};
const std::vector<int> kSmears = {5, 9, 1, 7, 3, /**/ 9, 13, 5, 7, 3, /**/ 1, 7, 3, 9, 5};

std::string Shots() { return analysisclips::ShotsClip(analysisclips::kH264); }
std::string ShotsTenBit() { return analysisclips::ShotsClip(analysisclips::kH264TenBit); }
std::string Repeats() { return analysisclips::RepeatsClip(analysisclips::kH264); }
std::string Blurred() { return analysisclips::MotionBlurClip(kFineH264, kSmears); }
// The same frames at a variable rate, in Matroska: frames 0 ... 4 0.04 seconds apart, then one
// every 0.2 seconds (frame 5 at 0.2 seconds, 6 at 0.4, ...).
std::string BlurredVariableRate()
{
    const std::string blurred = Blurred();
    return blurred.empty() ? "" : fixtures::Video("choices_blur_vfr.mkv",
                                                  "-i " + Quoted(blurred) +
                                                      " -vf \"setpts='if(lt(N,5),N*0.04,0.2+(N-5)*0.2)/TB'\" "
                                                      "-fps_mode passthrough " + kFineH264.arguments);
}

// A shot that does not change for 200 seconds (5000 frames): nothing in it after its first frame
// is a cut or a new picture.
std::string StaticClip()
{
    return fixtures::Video("choices_static_160x120.mp4", "-f lavfi -i color=c=0x5A8CB4:s=160x120:r=25:d=200 "
                                                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last, uint32_t step = 1)
{
    std::vector<uint32_t> frames;
    for (uint32_t i = first; i <= last; i += step)
        frames.push_back(i);
    return frames;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The stills in a folder, by name: its files but the hidden ones (a run's temporary parts).
std::vector<std::string> Stills(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (const std::string name = entry.path().filename().string(); name[0] != '.')
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Fields(const std::string& line, char apart)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == apart)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The rows of a CSV manifest after its header, each as its fields (the file names quoted, as
// they hold commas).
std::vector<std::vector<std::string>> ManifestRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(text.rfind("frame,file,time,keyframe,damage,bytes,reason,score\n", 0), 0u) << text;
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row(1);
        bool quoted = false;
        for (const char c : lines[i]) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                row.emplace_back();
            else
                row.back() += c;
        }
        rows.push_back(row);
    }
    return rows;
}

// "1.200000" as --list --json gives a time: "1.2"; "0.000000": "0".
std::string JsonSeconds(std::string decimals)
{
    const size_t last = decimals.find_last_not_of('0');
    decimals.erase(decimals[last] == '.' ? last : last + 1);
    return decimals;
}

// What a case expects of the scores: the first still's none (the first frame of the run starts
// the first shot; the first still kept has no still before it), or every still's one; each
// score given at least `least`.
struct Scores {
    bool firstNone;
    double least;
};

struct ChoiceCase {
    const char* name;
    std::function<std::string()> clip;
    std::vector<std::string> options;
    std::vector<uint32_t> frames;  // the stills written
    const char* reason;
    uint64_t runFrames;  // the frames the choice is made among: the progress's "at most"
    Scores scores;
    // Picture options, given to `frame` too: the selector sees the pictures as they are fetched
    // through them.
    std::vector<std::string> picture = {};
    // The still's name of a frame.
    std::function<std::string(uint32_t)> stillName = [](uint32_t frame) { return StillName(frame, 25.0); };
};

std::vector<ChoiceCase> ChoiceCases()
{
    const std::vector<uint32_t> cuts = {0, 30, 60, 90, 120, 160};
    // The repeats clip: 0 of the frozen picture, the capture's new pictures 20, 22, ... 58, every
    // frame of the pan from 60 on.
    const std::vector<uint32_t> kept = Join({{0}, Range(20, 58, 2), Range(60, 65)});
    return {
        // Cuts at 30, 60, 90 and 120; no cut at the flash (72-73); the fade out and in one,
        // where the fade-in has come to full light.
        {"the first frame of each shot", Shots, {"--scenes"}, cuts, "scene", 190, {true, 12}},
        {"the first frame of each shot, 10-bit", ShotsTenBit, {"--scenes"}, cuts, "scene", 190, {true, 12}},
        {"the first frame of each shot, deinterlaced and resampled to square pixels", Shots, {"--scenes"}, cuts,
         "scene", 190, {true, 12}, {"--deinterlace=all", "--square-pixels", "--sar", "4:3"}},
        {"the first frame of each shot in a range: its first frame starts one",
         Shots, {"--scenes", "--start", "40", "--end", "130"}, {40, 60, 90, 120}, "scene", 91, {true, 12}},
        // The cuts at 90 and 120 differ least (between flat fields under the same square).
        {"cuts above a threshold", Shots, {"--scenes=35"}, {0, 30, 60, 160}, "scene", 190, {true, 35}},
        {"the first frame of each shot, no near-duplicates", Shots, {"--scenes", "--skip-duplicates"}, cuts, "scene",
         190, {true, 12}},
        {"the sharpest of each 5 frames", Blurred, {"--sharpest", "5"}, {2, 9, 10}, "sharpest", 15, {false, 1}},
        {"the sharpest of each 0.2 seconds", Blurred, {"--sharpest-every=0.2"}, {2, 9, 10}, "sharpest", 15, {false, 1}},
        {"the sharpest of each 3 frames", Blurred, {"--sharpest=3"}, {2, 4, 7, 10, 12}, "sharpest", 15, {false, 1}},
        {"the sharpest of each 0.12 seconds in a range", Blurred, {"--sharpest-every", "0.12", "--start", "3"},
         {4, 7, 10, 12}, "sharpest", 12, {false, 1}},
        // By presentation time: frames 0 ... 4 share a stretch, each after them has one of its own.
        {"the sharpest of each 0.2 seconds of a variable-rate stream", BlurredVariableRate,
         {"--sharpest-every", "0.2", "--names", "f{frame}"}, Join({{2}, Range(5, 14)}), "sharpest", 15, {false, 1}, {},
         [](uint32_t frame) { return "f" + std::string(frame < 10 ? "0" : "") + std::to_string(frame) + ".tif"; }},
        {"the sharpest of each 5 frames, no near-duplicates", Blurred, {"--sharpest", "5", "--skip-duplicates"},
         {2, 9, 10}, "sharpest", 15, {false, 1}},
        {"no near-duplicates: frozen and repeated pictures left out, slow motion kept", Repeats,
         {"--skip-duplicates", "--end", "65"}, kept, "every", 66, {true, 2}},
        {"no near-duplicates of every 10th frame", Repeats, {"--every", "10", "--skip-duplicates=2"},
         Join({{0}, Range(20, 90, 10)}), "every", 10, {true, 2}},
        {"no near-duplicates of a list", Repeats,
         {"--frames", "0,5,10,20,21,22,23,40,41,60,61,62", "--skip-duplicates"}, {0, 20, 22, 40, 60, 61, 62}, "listed",
         12, {true, 2}},
    };
}

TEST(CliPictureChoices, WriteTheChosenFramesAsFrameWritesThemAndListThem)
{
    for (const ChoiceCase& c : ChoiceCases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + Joined(With(c.options, c.picture)));
        const std::string clip = c.clip();
        ASSERT_FALSE(clip.empty());
        const std::string out = fixtures::ScratchDir();
        const std::string manifest = fixtures::ScratchDir() + "/stills.csv";

        // Looking first: the frames, their names, reasons and scores; nothing written.
        const std::vector<std::string> options = With(c.options, c.picture);
        const CliResult list = RunCli(With({"convert", clip, out, "--list"}, options));
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.err, "");
        EXPECT_TRUE(fs::is_empty(out));
        std::vector<std::vector<std::string>> listed;
        for (const std::string& line : Lines(list.out))
            listed.push_back(Fields(line, '\t'));
        const CliResult json = RunCli(With({"convert", clip, out, "--list", "--json"}, options));
        ASSERT_EQ(json.status, 0) << json.err;
        std::string expectedJson = "{\"file\": \"" + clip + "\", \"stills\": [";
        for (size_t k = 0; k < listed.size(); ++k) {
            ASSERT_EQ(listed[k].size(), 5u) << list.out;
            const std::string& score = listed[k][4];
            expectedJson += std::string(k ? ", " : "") + "{\"frame\": " + listed[k][0] + ", \"time\": " +
                            JsonSeconds(listed[k][1]) + ", \"file\": \"" + listed[k][2] + "\", \"reason\": \"" +
                            listed[k][3] + "\", \"score\": " + (score.empty() ? "null" : score) + "}";
        }
        EXPECT_EQ(json.out, expectedJson + "]}\n");

        const CliResult run = RunCli(With({"convert", clip, out, "--manifest", manifest, "--progress"}, options));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("/at most " + std::to_string(c.runFrames) + " frames"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("wrote " + std::to_string(c.frames.size()) + " files"), std::string::npos) << run.err;

        // The stills: exactly the chosen frames', each the bytes `frame` writes for its index.
        std::vector<std::string> names;
        for (const uint32_t frame : c.frames)
            names.push_back(c.stillName(frame));
        EXPECT_EQ(Stills(out), names);
        const std::string alone = fixtures::ScratchDir() + "/alone.tif";
        for (const uint32_t frame : c.frames) {
            const CliResult f = RunCli(With({"frame", clip, std::to_string(frame), alone, "-q"}, c.picture));
            ASSERT_EQ(f.status, 0) << f.err;
            EXPECT_TRUE(fixtures::ReadFile(out + "/" + c.stillName(frame)) == fixtures::ReadFile(alone))
                << "frame " << frame;
        }

        // The manifest: a row a still, its reason and its score; the list the same frames with
        // the same times, names, reasons and scores.
        const auto rows = ManifestRows(fixtures::ReadFile(manifest));
        ASSERT_EQ(rows.size(), c.frames.size()) << fixtures::ReadFile(manifest);
        ASSERT_EQ(listed.size(), c.frames.size()) << list.out;
        for (size_t k = 0; k < rows.size(); ++k) {
            const std::vector<std::string>& row = rows[k];
            ASSERT_EQ(row.size(), 8u);
            SCOPED_TRACE("still of frame " + row[0]);
            EXPECT_EQ(row[0], std::to_string(c.frames[k]));
            EXPECT_EQ(row[1], names[k]);
            EXPECT_EQ(row[6], c.reason);
            const std::string& score = row[7];
            if (k == 0 && c.scores.firstNone) {
                EXPECT_EQ(score, "");
            } else {
                ASSERT_NE(score, "");
                EXPECT_GE(std::stod(score), c.scores.least);
            }
            EXPECT_EQ(listed[k], (std::vector<std::string>{row[0], row[2], row[1], row[6], row[7]}));
        }
    }
}

// The values of the thresholds and stretches, out of range or no numbers, and the choices that
// make no sense together: usage errors naming the option and the value, or both options, before
// anything is written.
TEST(CliPictureChoices, BadValuesAndCombinationsAreUsageErrors)
{
    const std::string clip = Blurred();
    ASSERT_FALSE(clip.empty());
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--scenes=0"}, "'0' after --scenes= is out of range: a shot difference above 0 and at most 100"},
        {{"--scenes=100.01"}, "'100.01' after --scenes= is out of range: a shot difference above 0 and at most 100"},
        {{"--scenes=-5"}, "'-5' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {{"--scenes=1e1"}, "'1e1' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {{"--scenes="}, "'' after --scenes= is not a number (digits 0-9 and at most one '.')"},
        {{"--skip-duplicates=0.0"}, "'0.0' after --skip-duplicates= is out of range: a duplicate difference above 0 "
                                    "and at most 255"},
        {{"--skip-duplicates=256"}, "'256' after --skip-duplicates= is out of range: a duplicate difference above 0 "
                                    "and at most 255"},
        {{"--skip-duplicates=2,5"}, "'2,5' after --skip-duplicates= is not a number (digits 0-9 and at most one '.')"},
        {{"--sharpest", "0"}, "'0' after --sharpest is not a stretch of 1 frame or more"},
        {{"--sharpest", "five"}, "'five' after --sharpest is not a frame number (digits 0-9)"},
        {{"--sharpest"}, "option '--sharpest' needs a number of frames"},
        {{"--sharpest-every", "0"}, "'0' after --sharpest-every is out of range: a time above 0 and at most 86400 "
                                    "seconds"},
        {{"--sharpest-every", "86400.000000001"}, "'86400.000000001' after --sharpest-every is out of range: a time "
                                                  "above 0 and at most 86400 seconds"},
        {{"--sharpest-every", "0.0000000001"}, "'0.0000000001' after --sharpest-every is not a number of seconds "
                                               "(digits 0-9, at most one '.' and 9 decimals)"},
        {{"--sharpest-every", "1s"}, "'1s' after --sharpest-every is not a number of seconds (digits 0-9, at most "
                                     "one '.' and 9 decimals)"},
        {{"--sharpest-every"}, "option '--sharpest-every' needs a number of seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.options));
        const std::string out = fixtures::ScratchDir();
        const CliResult r = RunCli(With({"convert", clip, out, "--manifest", out + "/stills.csv"}, c.options));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ExpectOneLineMessage(r, c.message);
        EXPECT_TRUE(fs::is_empty(out));
    }

    const std::pair<std::vector<std::string>, std::vector<std::string>> clashes[] = {
        {{"--scenes"}, {"--every", "2"}},
        {{"--scenes=20"}, {"--frames", "1,2"}},
        {{"--scenes"}, {"--times", "0.1"}},
        {{"--scenes"}, {"--keyframes"}},
        {{"--sharpest", "5"}, {"--scenes"}},
        {{"--sharpest", "5"}, {"--every", "3"}},
        {{"--sharpest", "5"}, {"--frames", "@list.txt"}},
        {{"--sharpest", "5"}, {"--keyframes"}},
        {{"--sharpest-every", "1"}, {"--sharpest", "5"}},
        {{"--sharpest-every", "1"}, {"--scenes"}},
        {{"--sharpest-every", "1"}, {"--times", "1"}},
    };
    for (const auto& [first, second] : clashes) {
        const std::string a = Fields(first[0], '=')[0], b = Fields(second[0], '=')[0];
        for (const bool swapped : {false, true}) {
            const std::vector<std::string> options = swapped ? With(second, first) : With(first, second);
            SCOPED_TRACE(Joined(options));
            const std::string out = fixtures::ScratchDir();
            const CliResult r = RunCli(With({"convert", clip, out}, options));
            EXPECT_EQ(r.status, 2);
            const bool named = r.err.find("options '" + a + "' and '" + b + "' cannot be used together") !=
                                   std::string::npos ||
                               r.err.find("options '" + b + "' and '" + a + "' cannot be used together") !=
                                   std::string::npos;
            EXPECT_TRUE(named) << r.err;
            EXPECT_TRUE(fs::is_empty(out));
        }
    }

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", clip, "--scenes"},
          std::vector<std::string>{"frame", clip, "3", fixtures::ScratchDir() + "/f.tif", "--sharpest", "3"},
          std::vector<std::string>{"frame", clip, "3", fixtures::ScratchDir() + "/f.tif", "--skip-duplicates"}}) {
        SCOPED_TRACE(Joined(args));
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        ExpectOneLineMessage(r, "belongs to convert only");
    }
}

// A --skip-existing rerun offers every frame to the choice again and keeps the complete stills
// of the frames it chooses, untouched, writing only those missing; the manifest lists every
// still with its reason and score as the first run's did.
TEST(CliPictureChoices, ASkipExistingRerunKeepsTheChosenStills)
{
    const std::string clip = Shots();
    ASSERT_FALSE(clip.empty());
    const std::string out = fixtures::ScratchDir();
    const std::string first = fixtures::ScratchDir() + "/first.csv", again = fixtures::ScratchDir() + "/again.csv";
    const CliResult run = RunCli({"convert", clip, out, "--scenes", "--manifest", first, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = Stills(out);
    ASSERT_EQ(names.size(), 6u);
    const std::string missing = StillName(90, 25.0);
    const std::string written = fixtures::ReadFile(out + "/" + missing);
    ASSERT_TRUE(fs::remove(out + "/" + missing));
    // The kept stills dated back, so that a rewrite would show.
    for (const std::string& name : names) {
        if (name == missing)
            continue;
        struct utimbuf old = {1000000000, 1000000000};
        ASSERT_EQ(::utime((out + "/" + name).c_str(), &old), 0);
    }

    const CliResult rerun =
        RunCli({"convert", clip, out, "--scenes", "--skip-existing", "--manifest", again, "--progress"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_NE(rerun.err.find("wrote 1 files, kept 5 complete ones"), std::string::npos) << rerun.err;
    EXPECT_EQ(Stills(out), names);
    EXPECT_TRUE(fixtures::ReadFile(out + "/" + missing) == written);
    for (const std::string& name : names) {
        struct stat st {};
        ASSERT_EQ(::stat((out + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime == 1000000000, name != missing) << name;
    }
    const auto before = ManifestRows(fixtures::ReadFile(first)), after = ManifestRows(fixtures::ReadFile(again));
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        ASSERT_EQ(after[k].size(), 8u);
        // frame, file, time, bytes, reason and score; the kept stills' keyframe and damage unknown.
        for (const size_t field : {0, 1, 2, 5, 6, 7})
            EXPECT_EQ(after[k][field], before[k][field]) << field;
        const bool kept = after[k][1] != missing;
        EXPECT_EQ(after[k][3].empty(), kept);
    }
}

// Ctrl-C while the choice analyses a long shot that has nothing more to choose: the run ends
// with status 130 and the stills written so far, each complete; a --list ends there too, with
// status 130, the frames found so far printed (a JSON document left unclosed), never taken for
// the whole list. The command is held (SIGSTOP) once its first still or line is out, so that
// the interrupt comes while it analyses the rest.
TEST(CliPictureChoices, AnInterruptWhileAnalysingEndsTheRunOrTheList)
{
    const std::string clip = StaticClip();
    ASSERT_FALSE(clip.empty());
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool list;
        std::string printed;  // on standard output, to the interrupt
    } cases[] = {
        {"a run", {"--scenes"}, false, ""},
        {"a list", {"--scenes", "--list"}, true, "0\t0.000000\t00,00,00,00.tif\tscene\t\n"},
        {"a list in JSON", {"--skip-duplicates", "--list", "--json"}, true,
         "{\"file\": \"" + clip + "\", \"stills\": [{\"frame\": 0, \"time\": 0, \"file\": \"00,00,00,00.tif\", "
         "\"reason\": \"every\", \"score\": null}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
        } child{StartCli(With({"convert", clip, out}, c.options), logs)};
        ASSERT_GT(child.pid, 0);
        const bool held = StopWhen(child.pid, [&] {
            return c.list ? fixtures::ReadFile(logs + "/stdout.txt").size() >= c.printed.size() : !Stills(out).empty();
        });
        if (!held)
            child.pid = 0;  // ended, and collected
        ASSERT_TRUE(held) << "ended before its first frame was out: " << fixtures::ReadFile(logs + "/stderr.txt");
        ASSERT_EQ(::kill(child.pid, SIGINT), 0);
        ASSERT_EQ(::kill(child.pid, SIGCONT), 0);
        const int status = WaitCli(std::exchange(child.pid, 0));
        const std::string err = fixtures::ReadFile(logs + "/stderr.txt");
        EXPECT_EQ(status, 130) << err;
        EXPECT_EQ(fixtures::ReadFile(logs + "/stdout.txt"), c.printed);
        if (c.list) {
            EXPECT_TRUE(fs::is_empty(out));
            EXPECT_EQ(err, "stillcutter-cli: interrupted: the list of '" + clip + "' is not complete\n");
        } else {
            // Frame 0's still, whole: the bytes `frame` writes for it.
            EXPECT_EQ(Stills(out), std::vector<std::string>{StillName(0, 25.0)});
            const std::string alone = fixtures::ScratchDir() + "/alone.tif";
            ASSERT_EQ(RunCli({"frame", clip, "0", alone, "-q"}).status, 0);
            EXPECT_TRUE(fixtures::ReadFile(out + "/" + StillName(0, 25.0)) == fixtures::ReadFile(alone));
            EXPECT_NE(err.find("interrupted after 1 of 5000 frames; every file written is complete"), std::string::npos)
                << err;
        }
    }
}

}  // namespace
