// convert --keyframes: the frames whose pictures are keyframes by the index and the decoder,
// each still the bytes `frame` writes for its index under its own frame's name; the progress
// counts the keyframes the index lists; a keyframe the decoder refuses is left out and said;
// with --every it is a usage error naming both.
#include "cli_runner.h"
#include "stills/frame_file_name.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

const std::string kSrc = "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 100 ";

// The packets of an MPEG-4 Part 2 AVI without B-VOPs, chunk 5 (a P-VOP) flagged a keyframe too.
std::string FalseKeyframeAvi()
{
    const std::string source = fixtures::Video(
        "cli_keys_mpeg4_plain.avi", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 20 -c:v mpeg4 -bf 0 -g 10");
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, source.c_str(), nullptr, nullptr), 0);
    std::vector<avi_writer::Chunk> chunks;
    AVPacket* packet = av_packet_alloc();
    while (format && av_read_frame(format, packet) >= 0) {
        const size_t n = chunks.size();
        chunks.push_back({std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)),
                          (packet->flags & AV_PKT_FLAG_KEY) != 0 || n == 5});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    avi_writer::VideoStream video;
    video.width = 96;
    video.height = 64;
    video.compression = video.handler = 0x34504D46;  // FMP4
    const std::string path = fixtures::ScratchDir() + "/false_keyframe.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(video, chunks)));
    return path;
}

TEST(CliKeyframes, WritesTheKeyframesAsFrameWritesThem)
{
    const struct {
        std::string name;
        std::string file;
        std::vector<std::string> options;
        std::vector<uint32_t> frames;
        uint32_t refused;
    } cases[] = {
        {"open GOP H.264 in MP4",
         fixtures::Video("cli_keys_open.mp4", kSrc + "-c:v libx264 -x264-params keyint=30:min-keyint=30:open-gop=1:"
                                                     "bframes=2:b-pyramid=none:scenecut=0 -pix_fmt yuv420p"),
         {}, {0, 30, 60, 90}, 0},
        {"MPEG-4 with B-frames in AVI, within bounds",
         fixtures::Video("cli_keys_mpeg4.avi", kSrc + "-c:v mpeg4 -bf 2 -g 30 -q:v 5"),
         {"--start", "1", "--end", "90"}, {30, 60, 90}, 0},
        {"MJPEG: every frame", fixtures::Video("cli_keys_mjpeg.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6 -c:v mjpeg"),
         {"--format", "png"}, {0, 1, 2, 3, 4, 5}, 0},
        {"a keyframe the decoder refuses", FalseKeyframeAvi(), {}, {0, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args = {"convert", c.file, out, "--keyframes", "--progress"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string extension = c.options.size() == 2 && c.options[1] == "png" ? ".png" : ".tif";
        std::set<std::string> expected, written;
        for (const uint32_t frame : c.frames) {
            std::string name = MakeFrameFileName(out, frame, 25.0);
            name = name.substr(0, name.size() - 4) + extension;
            expected.insert(name);
            // The bytes `frame` writes for that index.
            const std::string alone = fixtures::ScratchDir() + "/alone" + extension;
            const CliResult f = RunCli({"frame", c.file, std::to_string(frame), alone, "-q"});
            ASSERT_EQ(f.status, 0) << f.err;
            EXPECT_TRUE(fixtures::ReadFile(name) == fixtures::ReadFile(alone)) << "frame " << frame;
        }
        for (const auto& entry : fs::directory_iterator(out))
            written.insert(entry.path().string());
        EXPECT_EQ(written, expected);
        // The progress counts the keyframes the index lists.
        const std::string total = "/" + std::to_string(c.frames.size() + c.refused) + " frames";
        EXPECT_NE(r.err.find(total), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("wrote " + std::to_string(c.frames.size()) + " files"), std::string::npos) << r.err;
        const std::string leftOut = std::to_string(c.refused) + " keyframes of the index left out";
        EXPECT_EQ(r.err.find(leftOut) != std::string::npos, c.refused > 0) << r.err;
    }
}

// --list names the keyframes a run would write, and the manifest says why each was written.
TEST(CliKeyframes, ListAndManifestGiveKeyframeAsTheReason)
{
    const std::string clip =
        fixtures::Video("cli_keys_open.mp4", kSrc + "-c:v libx264 -x264-params keyint=30:min-keyint=30:open-gop=1:"
                                                    "bframes=2:b-pyramid=none:scenecut=0 -pix_fmt yuv420p");
    const std::string out = fixtures::ScratchDir();
    const CliResult list = RunCli({"convert", clip, out, "--keyframes", "--list", "--start", "10"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> listed;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // index, time, file, reason, score (none for keyframes)
        EXPECT_TRUE(line.ends_with("\tkeyframe\t")) << line;
        listed.push_back(line.substr(0, line.find('\t')));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"30", "60", "90"}));
    EXPECT_TRUE(fs::is_empty(out));

    const std::string manifest = fixtures::ScratchDir() + "/stills.csv";
    const CliResult run = RunCli({"convert", clip, out, "--keyframes", "--start", "10", "--manifest", manifest, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream rows(fixtures::ReadFile(manifest));
    std::string row;
    std::getline(rows, row);  // the header
    int count = 0;
    while (std::getline(rows, row)) {
        ++count;
        EXPECT_NE(row.find(",keyframe,"), std::string::npos) << row;
    }
    EXPECT_EQ(count, 3);
}

// Near-duplicates after keyframes: the keyframes of a still stretch are left out but its first,
// each written one as frame writes it, under the reason keyframe.
TEST(CliKeyframes, WithoutNearDuplicates)
{
    const std::string clip = fixtures::Video(
        "cli_keys_still_then_moving.mp4",
        "-f lavfi -i color=gray:size=64x48:rate=25:duration=2 -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
        "-filter_complex [0][1]concat=n=2:v=1 -c:v libx264 -g 10 -pix_fmt yuv420p");
    const std::string out = fixtures::ScratchDir();
    const std::string manifest = fixtures::ScratchDir() + "/stills.csv";
    const CliResult r = RunCli({"convert", clip, out, "--keyframes", "--skip-duplicates", "--manifest", manifest, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream rows(fixtures::ReadFile(manifest));
    std::string row;
    std::getline(rows, row);  // the header
    std::vector<uint32_t> frames;
    while (std::getline(rows, row)) {
        EXPECT_NE(row.find(",keyframe,"), std::string::npos) << row;
        frames.push_back(static_cast<uint32_t>(std::stoul(row)));
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 50, 60, 70, 80, 90}));
    for (const uint32_t frame : frames) {
        const std::string alone = fixtures::ScratchDir() + "/alone.tif";
        ASSERT_EQ(RunCli({"frame", clip, std::to_string(frame), alone, "-q"}).status, 0);
        EXPECT_TRUE(fixtures::ReadFile(MakeFrameFileName(out, frame, 25.0)) == fixtures::ReadFile(alone)) << frame;
    }
}

TEST(CliKeyframes, WithEveryIsAUsageErrorNamingBoth)
{
    const std::string clip = fixtures::Video("cli_keys_mjpeg.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6 -c:v mjpeg");
    const std::string out = fixtures::ScratchDir();
    for (const auto& args : {std::vector<std::string>{"convert", clip, out, "--keyframes", "--every", "2"},
                             std::vector<std::string>{"convert", clip, out, "--every=3", "--keyframes"}}) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("options '--keyframes' and '--every' cannot be used together"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
    const CliResult info = RunCli({"info", clip, "--keyframes"});
    EXPECT_EQ(info.status, 2);
    EXPECT_NE(info.err.find("'--keyframes' belongs to convert only"), std::string::npos) << info.err;
}

}  // namespace
