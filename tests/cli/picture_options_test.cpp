// stillcutter-cli's picture options end to end: values it does not take are usage errors naming
// them; square pixels need a ratio the stream states or --sar gives; --depth 16 writes 48-bit
// stills that independent readers take, of the size they say, kept by --skip-existing only when
// complete at that size; and without options (or with ones that change nothing) the stills are
// the dialog program's, byte for byte.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "media/frame_source.h"
#include "media/picture_options.h"
#include "stills/write_tiff.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// 64 x 48, 4:2:0 at 10 bits, 3 frames: its 16-bit stills hold more than 8-bit levels.
std::string TenBitClip()
{
    return fixtures::Video("cli_ffv1_64x48_10bit.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v ffv1 -pix_fmt yuv420p10le");
}

// 64 x 48, 4:2:0 at 8 bits, 3 frames (the integer kernels' pictures).
std::string YuvClip()
{
    return fixtures::Video("cli_ffv1_64x48_420.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v ffv1 -pix_fmt yuv420p");
}

// 32 x 16 uncompressed RGB, 2 frames, with nothing in the file or the codec that states a pixel
// aspect ratio (ffmpeg's AVI muxer always writes one: this is our own writer's file).
std::string NoRatioClip()
{
    avi_writer::VideoStream v;
    v.width = 32;
    v.height = 16;
    const auto rows = [&](uint32_t frame) {
        return avi_writer::PackRows(v, [frame](uint32_t x, uint32_t y) { return (x * 8 + frame) << 16 | y * 15 << 8 | x; });
    };
    const std::string path = fixtures::ScratchDir() + "/no_ratio.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(v, {{rows(0)}, {rows(1)}})));
    return path;
}

// The still of frame `index` as the frame source makes it with `options`: the pixel rows of the
// TIFF file.
std::string EngineStill(const std::string& clip, uint32_t index, const media::PictureOptions& options)
{
    std::string error;
    auto stream = media::VideoStream::Open(clip, &error);
    auto source = stream ? media::FrameSource::Open(*stream, &error) : nullptr;
    if (!source || !source->SetPictureOptions(options, error)) {
        ADD_FAILURE() << clip << ": " << error;
        return "";
    }
    const uint8_t* rows = source->GetStill(index);
    if (!rows) {
        ADD_FAILURE() << clip << " frame " << index << ": " << source->LastError();
        return "";
    }
    const size_t bytes = size_t{source->StillWidth()} * source->StillHeight() *
                         pixels::PixelBytes(source->StillLayout());
    return std::string(reinterpret_cast<const char*>(rows), bytes);
}

media::PictureOptions Depth16()
{
    media::PictureOptions o;
    o.depth = 16;
    return o;
}

// What libtiff and ImageMagick read of a still: its size and bits a sample.
void ExpectReadersSee(const std::string& path, uint32_t width, uint32_t height, int bits)
{
    std::string info;
    ASSERT_EQ(fixtures::Run("tiffinfo '" + path + "'", &info), 0) << info;
    const std::string size = "Image Width: " + std::to_string(width) + " Image Length: " + std::to_string(height);
    for (const std::string& line : {size, "Bits/Sample: " + std::to_string(bits), std::string("Samples/Pixel: 3")})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    std::string identify;
    ASSERT_EQ(fixtures::Run("identify -format '%w %h %z' '" + path + "'", &identify), 0) << identify;
    EXPECT_EQ(identify, std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(bits));
    EXPECT_EQ(fs::file_size(path), TiffFileSize(width, height, bits));
}

TEST(CliPictureOptions, ValuesNotTakenAreUsageErrorsNamingThem)
{
    const std::string clip = ShortClip();
    const std::string out = fixtures::ScratchDir();
    const std::string still = out + "/f.tif";
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"convert", clip, out, "--every", "0"}, "'0' after --every"},
        {{"convert", clip, out, "--square-pixels", "--sar", "0:1"}, "'0:1' after --sar"},
        {{"convert", clip, out, "--square-pixels", "--sar", "1:0"}, "'1:0' after --sar"},
        {{"convert", clip, out, "--square-pixels", "--sar=17:1"}, "'17:1' after --sar"},
        {{"frame", clip, "0", still, "--square-pixels", "--sar", "1:17"}, "'1:17' after --sar"},
        {{"frame", clip, "0", still, "--square-pixels", "--sar", "abc"}, "'abc' after --sar"},
        {{"frame", clip, "0", still, "--square-pixels", "--sar", "4:3:2"}, "'4:3:2' after --sar"},
        {{"frame", clip, "0", still, "--square-pixels", "--sar"}, "'--sar' needs a ratio N:M"},
        {{"convert", clip, out, "--depth", "12"}, "'12' after --depth is not 8 or 16"},
        {{"frame", clip, "0", still, "--depth=24"}, "'24' after --depth is not 8 or 16"},
        {{"frame", clip, "0", still, "--depth"}, "'--depth' needs 8 or 16"},
        {{"convert", clip, out, "--deinterlace", "--field-order", "xyz"}, "'xyz' after --field-order"},
        {{"convert", clip, out, "--field-order", "tff"}, "'--field-order' goes with --deinterlace"},
        {{"frame", clip, "0", still, "--sar", "4:3"}, "'--sar' goes with --square-pixels"},
        {{"convert", clip, out, "--deinterlace=foo"}, "'foo' after --deinterlace="},
        {{"info", clip, "--depth", "16"}, "'--depth' belongs to convert and frame only"},
        {{"info", clip, "--square-pixels"}, "'--square-pixels' belongs to convert and frame only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ExpectOneLineMessage(r, c.message);
    }
    EXPECT_TRUE(fs::is_empty(out));
}

// Square pixels on a stream that states no ratio: a usage error (the ratio is the user's to
// give), said before any still is written; with --sar the stills are made.
TEST(CliPictureOptions, SquarePixelsNeedARatioTheStreamStatesOrOneGiven)
{
    const std::string clip = NoRatioClip();
    const CliResult info = RunCli({"info", clip});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("sample_aspect_ratio: unknown"), std::string::npos) << info.out;

    // One whose file states a ratio beyond those taken (30:1) counts as stating none.
    const std::string beyond = fixtures::Video("cli_square_beyond.avi", "-f lavfi -i testsrc=size=64x48:rate=25 "
                                                                        "-frames:v 2 -c:v ffv1 -aspect 40:1");
    const std::string out = fixtures::ScratchDir();
    for (const auto& [file, message] :
         {std::pair{clip, "the stream states no pixel aspect ratio (give one with --sar N:M)"},
          std::pair{beyond, "the stream states no pixel aspect ratio within 1:16 to 16:1 (it states 30:1) (give one "
                            "with --sar N:M)"}}) {
        for (const auto& args : {std::vector<std::string>{"frame", file, "1", out + "/f.tif", "--square-pixels"},
                                 std::vector<std::string>{"convert", file, out, "--square-pixels", "--depth", "16"}}) {
            SCOPED_TRACE(args[0] + " " + file);
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            ExpectOneLineMessage(r, message);
            EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        }
    }
    EXPECT_TRUE(fs::is_empty(out));

    const CliResult r = RunCli({"frame", clip, "1", out + "/f.tif", "--square-pixels", "--sar", "3:2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "square pixels: 32x16 at 3:2 (as given) becomes 48x16\n");
    ExpectReadersSee(out + "/f.tif", 48, 16, 8);
    EXPECT_TRUE(fixtures::ReadFile(out + "/f.tif").substr(256) == EngineStill(clip, 1, [] {
        media::PictureOptions o;
        o.squarePixels = true;
        o.sarNum = 3;
        o.sarDen = 2;
        return o;
    }()));
}

// The ratio comes from the codec, else the file: DV states its own (8:9 for NTSC 4:3, over
// the 1:1 that ffmpeg's muxer puts in the file), HuffYUV none (the file's vprp, which info
// shows). frame and convert write stills of width x ratio, the same ones.
TEST(CliPictureOptions, SquarePixelsTakeTheStatedRatio)
{
    const struct {
        const char* name;
        const char* ffmpeg;
        const char* sar;  // what info says
        const char* note;
        uint32_t width, height;
    } cases[] = {
        {"cli_square_dv_ntsc.avi", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 2 -c:v dvvideo "
                                   "-pix_fmt yuv411p",
         "sample_aspect_ratio: 8:9", "square pixels: 720x480 at 8:9 (as the codec states) becomes 640x480", 640, 480},
        {"cli_square_huffyuv.avi", "-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 2 -c:v huffyuv "
                                   "-pix_fmt yuv422p -aspect 4:3",
         "sample_aspect_ratio: 12:11", "square pixels: 352x288 at 12:11 (as the file states) becomes 384x288", 384,
         288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = fixtures::Video(c.name, c.ffmpeg);
        ASSERT_FALSE(clip.empty());
        const CliResult info = RunCli({"info", clip});
        ASSERT_EQ(info.status, 0) << info.err;
        const auto lines = Lines(info.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.sar), lines.end()) << info.out;

        const std::string out = fixtures::ScratchDir();
        const CliResult frame = RunCli({"frame", clip, "1", out + "/f.tif", "--square-pixels"});
        ASSERT_EQ(frame.status, 0) << frame.err;
        EXPECT_EQ(frame.err, std::string(c.note) + "\n");
        ExpectReadersSee(out + "/f.tif", c.width, c.height, 8);
        EXPECT_EQ(RunCli({"frame", clip, "1", out + "/q.tif", "--square-pixels", "-q"}).err, "");

        const std::string folder = fixtures::ScratchDir();
        const CliResult convert = RunCli({"convert", clip, folder, "--square-pixels", "--progress"});
        ASSERT_EQ(convert.status, 0) << convert.err;
        EXPECT_NE(convert.err.find(std::string("; ") + c.note), std::string::npos) << convert.err;
        const auto stills = FolderFiles(folder);
        ASSERT_EQ(stills.size(), 2u);
        const double fps = std::string(c.name).find("ntsc") != std::string::npos ? 30000.0 / 1001 : 25;
        EXPECT_TRUE(stills.at(StillName(1, fps)) == fixtures::ReadFile(out + "/f.tif"));
    }
}

// No picture options, --depth 8, and square pixels at 1:1 on an even width all write the
// dialog program's stills, byte for byte.
TEST(CliPictureOptions, OptionsThatChangeNothingLeaveTheStillsAsTheyWere)
{
    for (const std::string& clip : {ShortClip(), YuvClip()}) {
        SCOPED_TRACE(clip);
        const auto reference = ReferenceStills(clip, 0, 2);
        ASSERT_EQ(reference.size(), 3u);
        for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"--depth", "8"},
                                    std::vector<std::string>{"--square-pixels"},
                                    std::vector<std::string>{"--square-pixels", "--sar", "1:1", "--depth=8"}}) {
            SCOPED_TRACE(options.empty() ? "no options" : options[0]);
            const std::string out = fixtures::ScratchDir();
            std::vector<std::string> args{"convert", clip, out, "--end", "2"};
            args.insert(args.end(), options.begin(), options.end());
            const CliResult r = RunCli(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(FolderFiles(out) == reference);
            std::vector<std::string> frame{"frame", clip, "2", out + "/f.tif"};
            frame.insert(frame.end(), options.begin(), options.end());
            ASSERT_EQ(RunCli(frame).status, 0);
            EXPECT_TRUE(fixtures::ReadFile(out + "/f.tif") == reference.at(StillName(2, 25)));
        }
    }
}

// --depth 16: 48-bit stills of 256 + 6 x w x h bytes, which libtiff and ImageMagick read as 16
// bits a sample; their samples are the frame source's 16-bit conversion (more than 8-bit levels
// for a 10-bit source), the same from frame and from convert. An 8-bit RGB source's are its
// 8-bit stills x 257, which the summary says.
TEST(CliPictureOptions, SixteenBitStills)
{
    const std::string clip = TenBitClip();
    const std::string out = fixtures::ScratchDir();
    const CliResult frame = RunCli({"frame", clip, "1", out + "/f.tif", "--depth", "16"});
    ASSERT_EQ(frame.status, 0) << frame.err;
    EXPECT_EQ(frame.err, "");
    ExpectReadersSee(out + "/f.tif", 64, 48, 16);
    const std::string rows = fixtures::ReadFile(out + "/f.tif").substr(256);
    EXPECT_TRUE(rows == EngineStill(clip, 1, Depth16()));
    size_t offGrid = 0;
    for (size_t i = 0; i + 1 < rows.size(); i += 2)
        offGrid += (static_cast<uint8_t>(rows[i]) | static_cast<uint8_t>(rows[i + 1]) << 8) % 257 != 0;
    EXPECT_GT(offGrid, 0u);

    const std::string folder = fixtures::ScratchDir();
    const CliResult convert = RunCli({"convert", clip, folder, "--depth=16"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const auto stills = FolderFiles(folder);
    ASSERT_EQ(stills.size(), 3u);
    for (const auto& [name, content] : stills)
        EXPECT_EQ(content.size(), TiffFileSize(64, 48, 16)) << name;
    ExpectReadersSee(folder + "/" + StillName(2, 25), 64, 48, 16);
    EXPECT_TRUE(stills.at(StillName(1, 25)) == fixtures::ReadFile(out + "/f.tif"));

    // 8-bit RGB: x 257, said in the summary and after frame.
    const std::string rgb = ShortClip();
    const CliResult wide = RunCli({"frame", rgb, "4", out + "/rgb.tif", "--depth", "16"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.err, "16 bits: the source's pixels (bgr0) are 8-bit levels, scaled to 16 bits (x 257)\n");
    const std::string narrow = ReferenceStills(rgb, 4, 4).begin()->second.substr(256);
    const std::string spread = fixtures::ReadFile(out + "/rgb.tif").substr(256);
    ASSERT_EQ(spread.size(), 2 * narrow.size());
    size_t wrong = 0;
    for (size_t i = 0; i < narrow.size(); ++i)
        wrong += (static_cast<uint8_t>(spread[2 * i]) | static_cast<uint8_t>(spread[2 * i + 1]) << 8) !=
                 static_cast<uint8_t>(narrow[i]) * 257;
    EXPECT_EQ(wrong, 0u);
    const CliResult summary = RunCli({"convert", rgb, fixtures::ScratchDir(), "--end", "1", "--depth", "16",
                                      "--progress"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.err.find("; 16 bits: the source's pixels (bgr0) are 8-bit levels"), std::string::npos)
        << summary.err;
}

// --skip-existing at 16 bits keeps a file that is complete at the 16-bit size (not looked into)
// and rewrites an 8-bit still of the same name, which is not of that size.
TEST(CliPictureOptions, SkipExistingKeepsOnlyStillsCompleteAtTheirDepth)
{
    const std::string clip = TenBitClip();
    const std::string deep = fixtures::ScratchDir(), shallow = fixtures::ScratchDir(), out = fixtures::ScratchDir();
    ASSERT_EQ(RunCli({"convert", clip, deep, "--depth", "16"}).status, 0);
    ASSERT_EQ(RunCli({"convert", clip, shallow}).status, 0);
    const auto stills16 = FolderFiles(deep), stills8 = FolderFiles(shallow);
    ASSERT_EQ(stills16.size(), 3u);

    const std::string marker(TiffFileSize(64, 48, 16), 'k');
    ASSERT_TRUE(fixtures::WriteFile(out + "/" + StillName(0, 25), marker));
    ASSERT_TRUE(fixtures::WriteFile(out + "/" + StillName(1, 25), stills8.at(StillName(1, 25))));
    const CliResult r = RunCli({"convert", clip, out, "--depth", "16", "--skip-existing", "--progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("wrote 2 files, kept 1 complete ones"), std::string::npos) << r.err;
    auto files = FolderFiles(out);
    EXPECT_TRUE(files.at(StillName(0, 25)) == marker);
    EXPECT_TRUE(files.at(StillName(1, 25)) == stills16.at(StillName(1, 25)));
    EXPECT_TRUE(files.at(StillName(2, 25)) == stills16.at(StillName(2, 25)));

    // And the other way: an 8-bit run rewrites a 16-bit still.
    ASSERT_EQ(RunCli({"convert", clip, out, "--skip-existing", "--start", "2"}).status, 0);
    EXPECT_TRUE(fixtures::ReadFile(out + "/" + StillName(2, 25)) == stills8.at(StillName(2, 25)));
}

}  // namespace
