// A batch in each still format: the stills that must be encoded are encoded on threads of
// their own, and still come out named, complete and reported in frame order; a stop or a failed
// write ends the run with every still under a final name whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/batch_runner.h"
#include "media/frame_source.h"
#include "support/fixtures.h"
#include "support/still_write_seam.h"

namespace fs = std::filesystem;

namespace {

class Recorder : public BatchReport {
public:
    uint32_t stopAfter = UINT32_MAX;  // Continue says no past this frame
    std::vector<std::string> log;

    bool Continue(uint32_t frame) override { return frame <= stopAfter; }
    void FrameDone(uint32_t frame, const uint8_t* rgb, StillResult result) override
    {
        log.push_back("done " + std::to_string(frame) + (rgb ? "" : " null") +
                      (result == StillResult::Written ? "" : result == StillResult::Kept ? " kept" : " not written"));
    }
    void FetchFailed(uint32_t frame, const std::string&) override { log.push_back("fetch failed " + std::to_string(frame)); }
    void RateRefused(uint32_t frame) override { log.push_back("rate refused " + std::to_string(frame)); }
    void NamesClash(uint32_t earlier, uint32_t frame) override
    {
        log.push_back("names clash " + std::to_string(earlier) + " " + std::to_string(frame));
    }
    void WriteFailed(uint32_t frame, const std::string& name, int error) override
    {
        log.push_back("write failed " + std::to_string(frame) + " " + fs::path(name).filename().string() + " " +
                      std::to_string(error));
    }
};

struct Source {
    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> frames;
};

Source OpenSource(int depth = 8)
{
    Source s;
    s.stream = media::VideoStream::Open(fixtures::Video(
        "batch_formats.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 30 -pix_fmt yuv420p -c:v ffv1"));
    if (s.stream)
        s.frames = media::FrameSource::Open(*s.stream, nullptr, media::FrameSourceUse::Batches);
    if (s.frames && depth == 16) {
        media::PictureOptions options;
        options.depth = 16;
        std::string error;
        EXPECT_TRUE(s.frames->SetPictureOptions(options, error)) << error;
    }
    return s;
}

BatchJob Job(Source& s, const std::string& folder, stills::StillFormatId format, uint32_t first, uint32_t last)
{
    BatchJob job;
    job.frames = s.frames.get();
    job.directory = folder;
    job.fps = 25.0;
    job.first = first;
    job.last = last;
    job.still.format = format;
    job.encodingThreads = 3;
    return job;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The pixels of `path` as ImageMagick reads them, at `depth` bits.
std::string Pixels(const std::string& path, int depth)
{
    std::string out;
    EXPECT_EQ(fixtures::Run("convert '" + path + "' -depth " + std::to_string(depth) + " rgb:-", &out), 0) << path;
    return out;
}

std::vector<std::string> DoneLog(uint32_t first, uint32_t last)
{
    std::vector<std::string> log;
    for (uint32_t i = first; i <= last; ++i)
        log.push_back("done " + std::to_string(i));
    return log;
}

TEST(BatchFormats, EveryFormatWritesEveryFrameInOrderAndTheLosslessOnesGiveTheTiffsPixels)
{
    for (int depth : {8, 16}) {
        Source s = OpenSource(depth);
        ASSERT_TRUE(s.frames);
        const std::string plain = fixtures::ScratchDir();
        Recorder tiffReport;
        ASSERT_EQ(RunBatch(Job(s, plain, stills::StillFormatId::Tiff, 3, 14), tiffReport).end, BatchEnd::Completed);
        for (const stills::StillFormat& format : stills::StillFormats()) {
            if (format.id == stills::StillFormatId::Tiff || (depth == 16 && !format.takes16Bit))
                continue;
            SCOPED_TRACE(std::string(format.name) + " at " + std::to_string(depth) + " bits");
            const std::string folder = fixtures::ScratchDir();
            Recorder report;
            const BatchOutcome outcome = RunBatch(Job(s, folder, format.id, 3, 14), report);
            EXPECT_EQ(outcome.end, BatchEnd::Completed);
            EXPECT_EQ(outcome.written, 12u);
            EXPECT_EQ(report.log, DoneLog(3, 14));
            std::vector<std::string> names = Names(folder);
            ASSERT_EQ(names.size(), 12u);
            EXPECT_EQ(names.front(), "00,00,00,03." + std::string(format.Extension()));
            // The last frame's rows outlive the encoders that had them, for the window to show.
            ASSERT_TRUE(outcome.lastRgb);
            EXPECT_EQ(outcome.lastFrame, 14u);
            Source again = OpenSource(depth);
            const size_t rowsBytes = size_t{again.frames->StillWidth()} * again.frames->StillHeight() * (depth / 8) * 3;
            const uint8_t* last = again.frames->GetStill(14);
            ASSERT_TRUE(last);
            EXPECT_TRUE(std::equal(outcome.lastRgb, outcome.lastRgb + rowsBytes, last));
            if (format.id == stills::StillFormatId::Jpeg)
                continue;
            for (const std::string& name : names) {
                const std::string tiff = plain + "/" + fs::path(name).replace_extension("tif").string();
                EXPECT_EQ(Pixels(folder + "/" + name, depth), Pixels(tiff, depth)) << name;
            }
        }
    }
}

TEST(BatchFormats, AStopFinishesTheStillsInHandAndAFailedWriteLeavesOnlyWholeStills)
{
    Source s = OpenSource();
    ASSERT_TRUE(s.frames);
    {
        SCOPED_TRACE("stopped after frame 6");
        const std::string folder = fixtures::ScratchDir();
        Recorder report;
        report.stopAfter = 6;
        const BatchOutcome outcome = RunBatch(Job(s, folder, stills::StillFormatId::Png, 0, 29), report);
        EXPECT_EQ(outcome.end, BatchEnd::Stopped);
        EXPECT_EQ(report.log, DoneLog(0, 6));
        EXPECT_EQ(Names(folder).size(), 7u);
    }
    {
        SCOPED_TRACE("the fifth still's write fails");
        const std::string folder = fixtures::ScratchDir();
        Recorder report;
        int writes = 0;
        SetTiffWriteHook([&writes](int fd, const void* data, size_t size) -> long {
            if (++writes == 5) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        });
        const BatchOutcome outcome = RunBatch(Job(s, folder, stills::StillFormatId::Png, 0, 29), report);
        SetTiffWriteHook({});
        EXPECT_EQ(outcome.end, BatchEnd::WriteFailed);
        std::vector<std::string> expected = DoneLog(0, 3);
        expected.push_back("write failed 4 00,00,00,04.png " + std::to_string(ENOSPC));
        expected.push_back("done 4 not written");
        EXPECT_EQ(report.log, expected);
        // Four whole stills, no temporary file left.
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"00,00,00,00.png", "00,00,00,01.png", "00,00,00,02.png",
                                                           "00,00,00,03.png"}));
    }
    {
        SCOPED_TRACE("kept: a still already there under its name");
        const std::string folder = fixtures::ScratchDir();
        ASSERT_TRUE(fixtures::WriteFile(folder + "/00,00,00,02.png", "whole by construction"));
        Recorder report;
        BatchJob job = Job(s, folder, stills::StillFormatId::Png, 0, 4);
        job.keepComplete = true;
        const BatchOutcome outcome = RunBatch(job, report);
        EXPECT_EQ(outcome.kept, 1u);
        std::vector<std::string> expected = DoneLog(0, 4);
        expected[2] += " kept";
        EXPECT_EQ(report.log, expected);
        EXPECT_EQ(fixtures::ReadFile(folder + "/00,00,00,02.png"), "whole by construction");
    }
}

}  // namespace
