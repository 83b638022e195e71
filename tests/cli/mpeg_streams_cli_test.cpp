// stillcutter-cli on MPEG transport and program streams: what info says of them, and the
// per-user cache of their index passes, used unless --no-index-cache.
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

size_t EntriesIn(const std::string& folder)
{
    size_t n = 0;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().extension() == ".idx";
    return n;
}

TEST(CliMpegStreams, InfoPassesOverTheFileOnceAndKeepsTheIndexUnlessToldNot)
{
    const std::string ts = fixtures::Video("cli_h264.m2ts", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 40 "
                                                            "-c:v libx264 -bf 2 -g 10 -f mpegts -mpegts_m2ts_mode 1");
    const std::string ps = fixtures::Video("cli_mpeg2.vob", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 30 "
                                                            "-c:v mpeg2video -bf 2 -g 12 -f vob");
    const std::string home = fixtures::ScratchDir();
    ASSERT_EQ(setenv("XDG_CACHE_HOME", home.c_str(), 1), 0);
    const std::string cache = home + "/stillcutter";

    const CliResult without = RunCli({"info", ts, "--no-index-cache"});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(EntriesIn(cache), 0u);

    for (const auto& [path, frames, kind] : {std::tuple{ts, "40", "MPEG-TS"}, std::tuple{ps, "30", "MPEG-PS"}}) {
        SCOPED_TRACE(path);
        const CliResult first = RunCli({"info", path});
        const CliResult again = RunCli({"info", path});
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_NE(first.out.find(std::string("kind: ") + kind + "\n"), std::string::npos) << first.out;
        EXPECT_NE(first.out.find(std::string("frames: ") + frames + "\nframes_source: demux_pass\n"), std::string::npos)
            << first.out;
        EXPECT_EQ(again.out, first.out);
    }
    EXPECT_EQ(EntriesIn(cache), 2u);
    // Which stream of the file was read (the muxer puts a Blu-ray file's video on PID 0x1011).
    EXPECT_NE(RunCli({"info", ts}).out.find("\nstream: program 1, PID 0x1011\n"), std::string::npos);
    EXPECT_NE(RunCli({"info", ps}).out.find("\nstream: stream 0xE0\n"), std::string::npos);
    EXPECT_NE(RunCli({"info", ts, "--json"}).out.find("\"stream\": \"program 1, PID 0x1011\", "), std::string::npos);
    EXPECT_EQ(RunCli({"info", ts, "--no-index-cache"}).out, RunCli({"info", ts}).out);
}

}  // namespace
