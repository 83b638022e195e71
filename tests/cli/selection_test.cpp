// Which frames convert writes with --every and time bounds, at rates whose frame starts fall on
// and off whole milliseconds: the start is the first frame that starts at or after its time,
// the end the last that starts at or before its time, every N-th frame from the start; each
// still keeps its own frame's name. Bad steps and times are usage errors naming them.
#include "cli_options.h"
#include "cli_runner.h"
#include "stills/frame_file_name.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// 40 small uncompressed frames at rate / scale a second, written with our own AVI writer (the
// ffmpeg command line reduces 10000000/333667 to 2997/100).
std::string ClipAt(uint32_t rate, uint32_t scale)
{
    avi_writer::VideoStream v;
    v.width = 8;
    v.height = 8;
    v.rate = rate;
    v.scale = scale;
    std::vector<avi_writer::Chunk> chunks(40);
    for (size_t i = 0; i < chunks.size(); ++i)
        chunks[i].data = std::string(8 * 8 * 3, static_cast<char>(i));
    const std::string path = fixtures::ScratchDir() + "/clip_" + std::to_string(rate) + "_" + std::to_string(scale) + ".avi";
    std::ofstream(path, std::ios::binary) << avi_writer::Make(v, chunks);
    return path;
}

TEST(CliSelection, EveryNthFrameWithinFrameAndTimeBounds)
{
    const struct {
        uint32_t rate, scale;
        std::vector<std::string> options;
        std::vector<uint32_t> frames;
    } cases[] = {
        {25, 1, {"--every", "10"}, {0, 10, 20, 30}},
        {25, 1, {"--start", "5", "--end", "17", "--every", "4"}, {5, 9, 13, 17}},
        {25, 1, {"--start", "5", "--end", "18", "--every", "4"}, {5, 9, 13, 17}},
        // 0.5 s lies inside frame 12 (12.5 frames): the first to start after it is 13.
        {25, 1, {"--start-time", "0.5", "--end-time", "00:00:01", "--every", "6"}, {13, 19, 25}},
        // Exactly on frame starts: both bounds take their own frame.
        {25, 1, {"--start-time=0.04", "--end-time=0.12"}, {1, 2, 3}},
        {25, 1, {"--end-time", "100", "--every", "20"}, {0, 20}},
        {25, 1, {"--start", "3", "--end-time", "0.2"}, {3, 4, 5}},
        // 30000/1001: 1 s is frame 29.97, 1.1 s frame 32.97.
        {30000, 1001, {"--start-time", "1", "--end-time", "1.1"}, {30, 31, 32}},
        // Frame 1 starts at 0.0333666...: just before and just after it.
        {30000, 1001, {"--start-time", "0.033366", "--end-time", "0.0333667"}, {1}},
        // 10000000/333667: frame 1 starts at 0.0333667 exactly, frame 30 at 1.001001 s.
        {10000000, 333667, {"--end-time", "0.0333667"}, {0, 1}},
        {10000000, 333667, {"--start-time", "00:00:01.001", "--every", "2"}, {30, 32, 34, 36, 38}},
        {10000000, 333667, {"--start-time", "00:00:01.002", "--end-time", "1.2"}, {31, 32, 33, 34, 35}},
    };
    for (const auto& c : cases) {
        std::string trace = std::to_string(c.rate) + "/" + std::to_string(c.scale);
        for (const auto& o : c.options)
            trace += " " + o;
        SCOPED_TRACE(trace);
        const std::string clip = ClipAt(c.rate, c.scale);
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args = {"convert", clip, out, "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> expected, written;
        for (const uint32_t frame : c.frames)
            expected.insert(MakeFrameFileName(out, frame, static_cast<double>(c.rate) / c.scale));
        for (const auto& entry : fs::directory_iterator(out))
            written.insert(entry.path().string());
        EXPECT_EQ(written, expected);
    }
}

TEST(CliSelection, BadStepsAndTimesAreUsageErrorsNamingThem)
{
    const std::string clip = ClipAt(25, 1);
    const std::string out = fixtures::ScratchDir();
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--every", "0"}, "'0' after --every is not a step of 1 frame or more"},
        {{"--every", "x"}, "'x' after --every is not a frame number"},
        {{"--every"}, "option '--every' needs a frame number"},
        {{"--start-time", "1:00"}, "'1:00' after --start-time is not a time"},
        {{"--end-time", "00:60:00"}, "'00:60:00' after --end-time is not a time"},
        {{"--start-time", "1.5s"}, "'1.5s' after --start-time is not a time"},
        {{"--start-time", "-1"}, "'-1' after --start-time is not a time"},
        {{"--end-time"}, "option '--end-time' needs a time"},
        {{"--start", "1", "--start-time", "1"}, "options '--start' and '--start-time' cannot be used together"},
        {{"--end", "1", "--end-time", "1"}, "options '--end' and '--end-time' cannot be used together"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"convert", clip, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
    // Only convert takes them.
    const CliResult info = RunCli({"info", clip, "--every", "2"});
    EXPECT_EQ(info.status, 2);
    EXPECT_NE(info.err.find("'--every' belongs to convert only"), std::string::npos) << info.err;
    // A start past the last frame: the range holds no frame (exit 1).
    const CliResult past = RunCli({"convert", clip, out, "--start-time", "2"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("the range holds no frame: start 50 lies past end 39"), std::string::npos) << past.err;
}

TEST(CliSelection, TimesReadAsExactFractions)
{
    const struct {
        const char* text;
        uint64_t numerator, denominator;
    } cases[] = {
        {"12.5", 125, 10},        {"0", 0, 1},           {"00:00:01.001", 1001, 1000},
        {"1:02:03", 3723, 1},     {"7.000000001", 7000000001, 1000000000},
        {"9999999999.999999999", 9999999999999999999ull, 1000000000},
    };
    for (const auto& c : cases) {
        const auto t = ParseTime(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->numerator, c.numerator) << c.text;
        EXPECT_EQ(t->denominator, c.denominator) << c.text;
    }
    for (const char* bad : {"", ".", "1.", ".5", "1:2:3", "01:00", "1:00:60", "1e3", "12345678901", "1.0000000001",
                            "1234567:00:00", "+1", " 1"})
        EXPECT_FALSE(ParseTime(bad)) << bad;
}

}  // namespace
