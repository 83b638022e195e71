/*
 * Builds the test clips, either from an ffmpeg lavfi command line through fixtures::Video or
 * written directly with avi_writer. It also makes reference stills by decoding a clip in this
 * process with media::FrameSource and writing each frame with WriteTiff under the name StillName
 * gives it. The rest are small helpers: they quote shell words, join arguments, read a folder into
 * a name-to-content map and run an outside tool, where a nonzero exit becomes a non-fatal test
 * failure.
 */
#include "cli_fixtures.h"

#include "media/frame_source.h"
#include "stills/frame_file_name.h"
#include "stills/write_tiff.h"
#include "support/avi_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace clitest {

std::string ShortClip()
{
    return fixtures::Video("cli_ffv1_64x48_25.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 30 -c:v ffv1");
}

std::string NtscClip()
{
    return fixtures::Video("cli_ffv1_64x48_ntsc.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -frames:v 40 -c:v ffv1");
}

std::string SlowClip()
{
    return fixtures::Video("cli_ffv1_64x48_half.avi",
                           "-f lavfi -i testsrc=size=64x48:rate=1/2 -frames:v 3 -c:v ffv1");
}

std::string UnfinishedClip()
{
    // Written again on every call into the folder ScratchDir returns; a failed write is only an
    // EXPECT failure, so the path comes back either way.
    const std::string path = fixtures::ScratchDir() + "/unfinished.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::UnfinishedCapture(64, 48, 5)));
    return path;
}

std::string SoundOnlyClip()
{
    return fixtures::Video("cli_sound_only.avi", "-f lavfi -i sine=duration=1 -c:a pcm_s16le");
}

std::string LongClip()
{
    return fixtures::Video("cli_mpeg4_320x240_300.avi",
                           "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 300 -c:v mpeg4 -q:v 4");
}

std::map<std::string, std::string> FolderFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Only the folder's own entries are listed, not those inside subfolders; keys are bare file
    // names, so two folders' maps compare directly.
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = fixtures::ReadFile(entry.path().string());
    return files;
}

std::string StillName(uint32_t frame, double fps)
{
    // With an empty folder the result starts with the separator before the name, which substr(1)
    // drops; frame 2 at 25 fps gives "00,00,00,02.tif".
    return MakeFrameFileName("", frame, fps).substr(1);
}

std::string Quoted(const std::string& text)
{
    // Each quote inside becomes '\'' (close the quoted run, an escaped quote, reopen), so it's
    // comes out as 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ToolOutput(const std::string& command)
{
    std::string output;
    EXPECT_EQ(fixtures::Run(command, &output), 0) << command << "\n" << output;
    return output;
}

std::map<std::string, std::string> ReferenceStills(const std::string& clip, uint32_t first,
                                                   uint32_t last)
{
    std::map<std::string, std::string> stills;
    std::string error;
    auto stream = media::VideoStream::Open(clip, &error);
    if (!stream) {
        ADD_FAILURE() << "cannot open " << clip << ": " << error;
        return stills;
    }
    auto source = media::FrameSource::Open(*stream, &error);
    if (!source) {
        ADD_FAILURE() << "cannot decode " << clip << ": " << error;
        return stills;
    }
    const media::VideoFacts& facts = stream->Facts();
    const uint32_t width = facts.storedWidth;
    const uint32_t height = facts.storedHeight;
    const double fps = static_cast<double>(facts.rate.num) / static_cast<double>(facts.rate.den);
    const std::string folder = fixtures::ScratchDir();
    for (uint32_t i = first; i <= last; ++i) {
        const uint8_t* dib = source->GetFrame(i);
        if (!dib) {
            ADD_FAILURE() << "frame " << i << " of " << clip << ": " << source->LastError();
            // A frame that fails to decode discards the stills gathered so far, so the caller gets
            // an empty map, as for a clip that cannot be opened.
            return {};
        }
        // The frame is a DIB whose first four bytes hold its header size, little-endian; the
        // pixels start at that offset. The uint32_t on the top byte keeps its shift out of signed
        // int.
        const uint32_t headerSize = dib[0] | dib[1] << 8 | dib[2] << 16 | uint32_t{dib[3]} << 24;
        const std::string name = StillName(i, fps);
        EXPECT_TRUE(WriteTiff((folder + "/" + name).c_str(), width & 0xFFFF, height & 0xFFFF,
                              dib + headerSize));
        // Read back from disk so the map holds exactly the bytes WriteTiff wrote, ready to compare
        // with the program's files.
        stills[name] = fixtures::ReadFile(folder + "/" + name);
    }
    return stills;
}

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

}  // namespace clitest
