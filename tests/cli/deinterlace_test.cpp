// stillcutter-cli convert --deinterlace end to end: the stills it writes are the frame source's
// deinterlaced stills, byte for byte, and its summary line says which field order it took: top
// field first for a stream that says none, bottom first when --field-order bff asks for it.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "media/frame_source.h"
#include "media/picture_options.h"
#include "stills/write_tiff.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace clitest;

namespace {

// 320 x 240 HuffYUV, 6 frames woven top field first from a 50p source scrolling sideways: its
// pictures say nothing of their fields.
std::string InterlacedHuffyuv()
{
    return fixtures::Video("cli_deint_huffyuv.avi",
                           "-f lavfi -i testsrc2=size=320x240:rate=50,format=yuv422p,scroll=horizontal=0.01 "
                           "-vf tinterlace=interleave_top -frames:v 6 -c:v huffyuv");
}

// Every frame's still as the frame source makes it with `options`: the pixel rows of its TIFF.
std::vector<std::string> EngineStills(const std::string& clip, const media::PictureOptions& options)
{
    std::vector<std::string> stills;
    std::string error;
    auto stream = media::VideoStream::Open(clip, &error);
    auto source = stream ? media::FrameSource::Open(*stream, &error) : nullptr;
    if (!source || !source->SetPictureOptions(options, error)) {
        ADD_FAILURE() << clip << ": " << error;
        return stills;
    }
    const size_t bytes = size_t{source->StillWidth()} * source->StillHeight() * 3;
    for (uint32_t i = 0; i < stream->Length(); ++i) {
        const uint8_t* rows = source->GetStill(i);
        if (!rows) {
            ADD_FAILURE() << clip << " frame " << i << ": " << source->LastError();
            return {};
        }
        stills.emplace_back(reinterpret_cast<const char*>(rows), bytes);
    }
    return stills;
}

TEST(CliDeinterlace, WritesTheEnginesStillsAndSaysTheFieldOrderTaken)
{
    const std::string clip = InterlacedHuffyuv();
    struct Case {
        std::vector<std::string> order;  // the options after --deinterlace
        media::FieldOrder engine;
        std::string says;
    };
    const Case cases[] = {
        {{}, media::FieldOrder::Stream, "; deinterlacing, top field first (the stream says none)"},
        {{"--field-order", "bff"}, media::FieldOrder::Bottom, "; deinterlacing, bottom field first"},
    };
    std::vector<std::vector<std::string>> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        media::PictureOptions options;
        options.deinterlace = media::Deinterlace::Interlaced;
        options.fieldOrder = c.engine;
        const std::vector<std::string> expected = EngineStills(clip, options);
        ASSERT_EQ(expected.size(), 6u);

        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args{"convert", clip, out, "--deinterlace", "--progress"};
        args.insert(args.end(), c.order.begin(), c.order.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_FALSE(lines.empty());
        const std::string& summary = lines.back();
        EXPECT_EQ(summary.rfind("wrote 6 files", 0), 0u) << summary;
        const size_t at = summary.find(c.says);
        EXPECT_NE(at, std::string::npos) << summary;
        EXPECT_EQ(at + c.says.size(), summary.size()) << "the field order should end the summary: " << summary;

        const auto files = FolderFiles(out);
        ASSERT_EQ(files.size(), 6u);
        written.emplace_back();
        for (uint32_t i = 0; i < 6; ++i) {
            const std::string& file = files.at(StillName(i, 25));
            ASSERT_EQ(file.size(), TiffFileSize(320, 240)) << "frame " << i;
            written.back().push_back(file.substr(256));
            EXPECT_TRUE(written.back()[i] == expected[i]) << "frame " << i << " is not the engine's still";
        }
    }
    // Each field order makes stills of its own.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_FALSE(written[0][i] == written[1][i]) << "frame " << i << " is the same with either field order";
}

}  // namespace
