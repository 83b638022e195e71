// stillcutter-cli on MP4, QuickTime and Matroska files: info's facts (where the count comes
// from, a variable rate), variable-rate names (unique, in display order, each frame's own
// still), times on a variable-rate stream, stills turned upright or kept as stored, and the
// files that cannot be read.
#include "cli_runner.h"
#include "frame_checks.h"
#include "video_input.h"
#include "support/fixtures.h"
#include "support/other_containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;
using fixtures::H264Mp4;
using fixtures::VariableRateMp4;

namespace {

std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliOtherContainers, InfoSaysWhereTheCountComesFromAndAVariableRate)
{
    const CliResult mp4 = RunCli({"info", H264Mp4()});
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    EXPECT_NE(mp4.out.find("frames: 90\nframes_source: sample_table\n"), std::string::npos) << mp4.out;
    EXPECT_NE(mp4.out.find("rate: 25\nscale: 1\n"), std::string::npos) << mp4.out;
    EXPECT_NE(mp4.out.find("codec: avc1 (h264)\n"), std::string::npos) << mp4.out;

    const std::string mkv = fixtures::Video("lavf_h264.mkv", "-i '" + H264Mp4() + "' -c copy");
    const CliResult m = RunCli({"info", mkv});
    EXPECT_NE(m.out.find("frames_source: demux_pass\n"), std::string::npos) << m.out;
    // Matroska names its codecs in text: the track's CodecID is its codec tag.
    EXPECT_NE(m.out.find("codec: V_MPEG4/ISO/AVC (h264)\n"), std::string::npos) << m.out;
    const CliResult mj = RunCli({"info", "--json", mkv});
    EXPECT_NE(mj.out.find("\"fourcc\": null"), std::string::npos) << mj.out;
    EXPECT_NE(mj.out.find("\"codec_tag\": \"V_MPEG4/ISO/AVC\""), std::string::npos) << mj.out;

    const CliResult vfr = RunCli({"info", VariableRateMp4()});
    ASSERT_EQ(vfr.status, 0) << vfr.err;
    EXPECT_NE(vfr.out.find("rate: variable\naverage_rate: "), std::string::npos) << vfr.out;
    EXPECT_EQ(vfr.out.find("scale:"), std::string::npos) << vfr.out;
    const CliResult json = RunCli({"info", "--json", VariableRateMp4()});
    EXPECT_NE(json.out.find("\"rate\": \"variable\", \"scale\": null, \"average_rate\": \""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"schema\": 6"), std::string::npos);
}

// Every frame of a variable-rate stream under a name of its own; the names in order are the
// frames in order (each still is that frame's, as `frame` writes it).
TEST(CliOtherContainers, VariableRateNamesAreUniqueAndInDisplayOrder)
{
    const std::string clip = VariableRateMp4();
    const std::string out = fixtures::ScratchDir();
    const CliResult r = RunCli({"convert", clip, out, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = SortedNames(out);
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(names.front(), "00,00,00,00.tif");
    EXPECT_EQ(names.back().substr(0, 9), "00,00,02,");
    for (uint32_t i : {0u, 7u, 25u, 26u, 59u}) {
        const std::string still = fixtures::ScratchDir() + "/f.tif";
        ASSERT_EQ(RunCli({"frame", clip, std::to_string(i), still, "-q"}).status, 0);
        EXPECT_EQ(fixtures::ReadFile(out + "/" + names[i]), fixtures::ReadFile(still)) << "frame " << i;
    }

    // Times on it are when frames are presented: from 1 s on, up to 1.5 s.
    const std::string part = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", clip, part, "--start-time", "1", "--end-time", "1.5", "-q"}).status, 0);
    const std::vector<std::string> timed = SortedNames(part);
    ASSERT_FALSE(timed.empty());
    EXPECT_EQ(timed.front(), "00,00,01,00.tif");
    for (const std::string& name : timed) {
        EXPECT_EQ(name.substr(0, 9), "00,00,01,") << name;
        EXPECT_EQ(fixtures::ReadFile(part + "/" + name), fixtures::ReadFile(out + "/" + name)) << name;
    }
    EXPECT_LT(timed.size(), 16u);  // half a second's frames, not the whole second's
}

// A start offset (an empty edit that delays the stream by a second) moves no name: frame 0 is
// 00,00,00,00 as in the file without it, and every still is the same.
TEST(CliOtherContainers, AStartOffsetMovesNoName)
{
    const std::string delayed =
        fixtures::Video("lavf_h264_delayed.mp4", "-itsoffset 1 -i '" + H264Mp4() + "' -c copy");
    const std::string a = fixtures::ScratchDir(), b = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", delayed, a, "-q"}).status, 0);
    ASSERT_EQ(RunCli({"convert", H264Mp4(), b, "-q"}).status, 0);
    const std::vector<std::string> names = SortedNames(a);
    ASSERT_EQ(names.size(), 90u);
    EXPECT_EQ(names, SortedNames(b));
    EXPECT_EQ(names.front(), "00,00,00,00.tif");
    for (const std::string& name : {names[0], names[40], names[89]})
        EXPECT_EQ(fixtures::ReadFile(a + "/" + name), fixtures::ReadFile(b + "/" + name)) << name;
}

// A lossless codec in Matroska (stored in VfW mode, its blocks carrying decode times only) is
// named at its rate, as the same stream in an AVI is.
TEST(CliOtherContainers, LosslessCodecsInMatroskaConvertAtTheirRate)
{
    const std::string mkv = fixtures::Video("vfw_ffv1.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 20 -c:v ffv1");
    const CliResult info = RunCli({"info", mkv});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("fps: 25\nrate: 25\nscale: 1\n"), std::string::npos) << info.out;
    const std::string out = fixtures::ScratchDir();
    const CliResult r = RunCli({"convert", "-q", mkv, out + "/"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = SortedNames(out);
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "00,00,00,00.tif");
    EXPECT_EQ(names.back(), "00,00,00,19.tif");
}

// Frames are named by their clocks only where every frame has one: a variable rate without
// them is named by its rate, and one that names nothing (not a number) is refused.
TEST(CliOtherContainers, AVariableRateWithoutClocksIsNamedByItsRate)
{
    media::VideoFacts facts;
    facts.frames = 20;
    facts.variableRate = true;  // and no rate: 0/0 is not a number
    EXPECT_FALSE(CheckNamingRate("clip.mkv", facts, 0));
    EXPECT_FALSE(CheckNamingRate("clip.mkv", facts, 10));
    EXPECT_TRUE(CheckNamingRate("clip.mkv", facts, 20));
}

TEST(CliOtherContainers, StillsAreTurnedUprightUnlessKeptAsStored)
{
    const std::string rotated = fixtures::RotatedMp4(90);
    const std::string turned = fixtures::ScratchDir() + "/turned.tif";
    const std::string kept = fixtures::ScratchDir() + "/kept.tif";
    const CliResult r = RunCli({"frame", rotated, "10", turned});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("turned upright"), std::string::npos) << r.err;
    ASSERT_EQ(RunCli({"frame", rotated, "10", kept, "--keep-orientation", "-q"}).status, 0);
    std::string size;
    fixtures::Run("tiffinfo '" + turned + "' | grep 'Image Width'", &size);
    EXPECT_NE(size.find("Image Width: 120 Image Length: 160"), std::string::npos) << size;
    fixtures::Run("tiffinfo '" + kept + "' | grep 'Image Width'", &size);
    EXPECT_NE(size.find("Image Width: 160 Image Length: 120"), std::string::npos) << size;
}

// info of a file stored turned: the stored size and shape as ever, the stills' beside them.
TEST(CliOtherContainers, InfoGivesTheStillsSizeAfterTurning)
{
    for (int degrees : {0, 90, 270}) {
        SCOPED_TRACE(degrees);
        const std::string clip = fixtures::RotatedMp4(degrees);
        const CliResult text = RunCli({"info", clip});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find("width: 160\nheight: 120\n"), std::string::npos) << text.out;
        const bool turned = degrees % 180 != 0;
        EXPECT_EQ(text.out.find("still_width: 120\nstill_height: 160\nstill_display_aspect_ratio: 3:4\n") !=
                      std::string::npos,
                  turned)
            << text.out;
        const CliResult json = RunCli({"info", "--json", clip});
        ASSERT_EQ(json.status, 0) << json.err;
        const std::string still = turned ? "\"still_width\": 120, \"still_height\": 160, "
                                           "\"still_display_aspect_ratio\": \"3:4\""
                                         : "\"still_width\": 160, \"still_height\": 120, "
                                           "\"still_display_aspect_ratio\": \"4:3\"";
        EXPECT_NE(json.out.find(still), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"display_aspect_ratio\": \"4:3\""), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"kind\": \"MP4/QuickTime\", \"codec_tag\": \"avc1\""), std::string::npos)
            << json.out;
    }
}

TEST(CliOtherContainers, FilesThatCannotBeReadSayWhy)
{
    // An MP4 whose index was never written.
    const std::string whole = fixtures::ReadFile(H264Mp4());
    const std::string unfinished = fixtures::ScratchDir() + "/unfinished.mp4";
    ASSERT_TRUE(fixtures::WriteFile(unfinished, whole.substr(0, whole.rfind("moov") - 4)));
    ExpectOneLineMessage(RunCli({"info", unfinished}), "(the moov box) was never written");
}

// What is no video file of a kind the programs read is refused with its own reason, whatever its
// name says: a real video file of a kind not read (MPEG-TS, MPEG-PS), text named .mp4, an empty
// file, a folder, a file that is not there.
TEST(CliOtherContainers, WhatIsNoVideoFileOfAKindReadIsRefusedWithItsReason)
{
    const std::string dir = fixtures::ScratchDir();
    const std::string text = dir + "/notes.mp4";
    ASSERT_TRUE(fixtures::WriteFile(text, "these are not the frames you are looking for\n"));
    const std::string empty = dir + "/empty.avi";
    ASSERT_TRUE(fixtures::WriteFile(empty, ""));
    const std::string folder = dir + "/x.mp4";
    fs::create_directory(folder);
    const std::string kinds = "is not a kind of video file this program reads (it reads AVI, MP4/QuickTime, "
                              "Matroska/WebM, MXF, ASF/WMV, MPEG-TS, MPEG-PS and DV files)";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fixtures::Video("kinds_flv.flv", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -c:v flv1 -f flv"),
         kinds},
        {fixtures::Video("kinds_ffv1.nut", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 5 -c:v ffv1 -f nut"),
         kinds},
        {text, kinds},
        {empty, "is empty"},
        {folder, "is a folder, not a video file"},
        {dir + "/missing.mkv", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        for (const char* command : {"info", "convert"}) {
            const CliResult r = command == std::string("info") ? RunCli({"info", c.path})
                                                               : RunCli({"convert", c.path, dir, "-q"});
            EXPECT_EQ(r.status, 1);
            ExpectOneLineMessage(r, "'" + c.path + "' " + c.message);
        }
    }
}

}  // namespace
