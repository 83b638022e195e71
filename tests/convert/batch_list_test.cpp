// A batch over a list of frames: the listed frames and no others, each once, in frame order,
// whatever order the list gives them in, each still the bytes of that frame's still written
// alone; with first/last/step left as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "media/frame_source.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace {

class Recorder : public BatchReport {
public:
    std::vector<uint32_t> done;

    bool Continue(uint32_t) override { return true; }
    void FrameDone(uint32_t frame, const uint8_t*, StillResult result) override
    {
        if (result == StillResult::Written)
            done.push_back(frame);
    }
    void FetchFailed(uint32_t frame, const std::string& detail) override
    {
        ADD_FAILURE() << "frame " << frame << ": " << detail;
    }
    void RateRefused(uint32_t) override { ADD_FAILURE() << "rate refused"; }
    void NamesClash(uint32_t, uint32_t) override { ADD_FAILURE() << "names clash"; }
    void WriteFailed(uint32_t frame, const std::string&, int) override { ADD_FAILURE() << "write " << frame; }
};

struct Source {
    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> frames;
};

// MPEG-4 with B-frames, a keyframe every 12 frames: listed frames far apart are reached by seeks.
Source OpenSource()
{
    Source s;
    s.stream = media::VideoStream::Open(fixtures::Video(
        "batch_list.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 90 -c:v mpeg4 -q:v 4 -bf 2 -g 12"));
    if (s.stream)
        s.frames = media::FrameSource::Open(*s.stream, nullptr, media::FrameSourceUse::Batches);
    return s;
}

BatchJob Job(Source& s, const std::string& folder, stills::StillFormatId format)
{
    BatchJob job;
    job.frames = s.frames.get();
    job.directory = folder;
    job.fps = 25.0;
    job.still.format = format;
    job.encodingThreads = 2;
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

TEST(BatchList, WritesTheListedFramesOnceInFrameOrderAsEachAlone)
{
    const std::vector<uint32_t> list = {61, 3, 4, 5, 89, 4, 40, 0, 62};
    const std::vector<uint32_t> frames = {0, 3, 4, 5, 40, 61, 62, 89};
    for (const stills::StillFormatId format : {stills::StillFormatId::Tiff, stills::StillFormatId::Png}) {
        const std::string extension(stills::FormatOf(format).Extension());
        SCOPED_TRACE(extension);
        Source s = OpenSource();
        ASSERT_TRUE(s.frames);
        const std::string folder = fixtures::ScratchDir();
        BatchJob job = Job(s, folder, format);
        job.first = 10;  // not what a list's run goes by
        job.last = 20;
        job.listed = list;
        Recorder report;
        const BatchOutcome outcome = RunBatch(job, report);
        EXPECT_EQ(outcome.end, BatchEnd::Completed);
        EXPECT_EQ(outcome.written, frames.size());
        EXPECT_EQ(report.done, frames);
        EXPECT_EQ(outcome.lastFrame, 89u);

        std::vector<std::string> expected;
        for (const uint32_t frame : frames) {
            // The same frame written alone, by a run of that frame only from a source of its own.
            Source alone = OpenSource();
            ASSERT_TRUE(alone.frames);
            const std::string single = fixtures::ScratchDir();
            BatchJob one = Job(alone, single, format);
            one.first = one.last = frame;
            Recorder oneReport;
            ASSERT_EQ(RunBatch(one, oneReport).end, BatchEnd::Completed);
            const std::vector<std::string> names = Names(single);
            ASSERT_EQ(names.size(), 1u);
            expected.push_back(names[0]);
            EXPECT_EQ(fixtures::ReadFile(folder + "/" + names[0]), fixtures::ReadFile(single + "/" + names[0]))
                << "frame " << frame;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(folder), expected);
    }
}

// The run a job describes: a list sorted, each frame once; first/last/step as before.
TEST(BatchList, TheJobsFrames)
{
    BatchJob job;
    job.first = 4;
    job.last = 17;
    job.step = 5;
    const media::FrameRun every = FramesOf(job);
    ASSERT_EQ(every.Size(), 3u);
    EXPECT_EQ(every[0], 4u);
    EXPECT_EQ(every[1], 9u);
    EXPECT_EQ(every[2], 14u);
    EXPECT_FALSE(every.IsList());
    job.step = 0;
    EXPECT_TRUE(FramesOf(job).Empty());
    job.listed = std::vector<uint32_t>{9, 2, 9, 7};
    const media::FrameRun listed = FramesOf(job);
    ASSERT_EQ(listed.Size(), 3u);
    EXPECT_EQ(listed[0], 2u);
    EXPECT_EQ(listed[1], 7u);
    EXPECT_EQ(listed[2], 9u);
    EXPECT_TRUE(listed.IsList());
}

}  // namespace
