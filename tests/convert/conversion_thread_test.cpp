// The worker loop against a host that records every call, over a small video made here.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_thread.h"
#include "media/frame_source.h"
#include "stills/frame_file_name.h"
#include "stills/still_file.h"
#include "stills/write_tiff.h"
#include "support/fixtures.h"

namespace {

// 100 frames at 25 a second; the host may claim more frames than the file holds.
std::string Video(uint32_t frames)
{
    return fixtures::Video("worker_" + std::to_string(frames) + ".avi",
                           "-f lavfi -i testsrc2=size=32x16:rate=25 -frames:v " +
                               std::to_string(frames) + " -c:v ffv1");
}

class RecordingHost : public ConversionHost {
public:
    explicit RecordingHost(uint32_t fileFrames = 100)
    {
        stream = media::VideoStream::Open(Video(fileFrames));
        if (stream)
            source = media::FrameSource::Open(*stream);
        directory = fixtures::ScratchDir();
    }

    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> source;
    std::string directory;
    std::string startText, endText;
    uint32_t frameCount = 100;
    double fps = 25.0;
    std::function<void(uint32_t)> onFrame;  // called as each frame is done

    std::vector<std::string> log;
    bool convertingDuringFrames = true;
    bool flagsClearAtFinish = false;

    std::atomic<bool> converting{false};
    std::atomic<bool> stopRequested{false};

    std::atomic<bool>& ConvertingFlag() override { return converting; }
    std::atomic<bool>& StopRequestedFlag() override { return stopRequested; }
    std::string StartFrameText() override { return startText; }
    std::string EndFrameText() override { return endText; }
    uint32_t FrameCount() override { return frameCount; }
    BatchJob Batch() override
    {
        BatchJob job;
        job.frames = source.get();
        job.directory = directory;
        job.fps = fps;
        return job;
    }
    void SendProgressPos(int pos) override { log.push_back("pos " + std::to_string(pos)); }
    void SetEndFrameText(const std::string& text) override { log.push_back("end " + text); }
    void FrameDone(uint32_t frame, const uint8_t* rgb, StillResult result) override
    {
        convertingDuringFrames = convertingDuringFrames && converting.load() && rgb;
        log.push_back(std::string(result == StillResult::Written ? "frame " : "unwritten ") +
                      std::to_string(frame));
        if (onFrame)
            onFrame(frame);
    }
    void FetchFailed(uint32_t frame, const std::string&) override
    {
        log.push_back("unreadable " + std::to_string(frame));
    }
    void RateRefused(uint32_t frame) override { log.push_back("rate " + std::to_string(frame)); }
    void NamesClash(uint32_t earlier, uint32_t frame) override
    {
        log.push_back("names clash " + std::to_string(earlier) + " " + std::to_string(frame));
    }
    void WriteFailed(uint32_t frame, const std::string& name, int) override
    {
        log.push_back("write failed " + std::to_string(frame) + " " +
                      (name == MakeFrameFileName(directory.c_str(), frame, 25.0) ? "(its name)"
                                                                                 : name));
    }
    void ShowLastFrame(uint32_t frame, const uint8_t* rgb) override
    {
        log.push_back("last " + std::to_string(frame) + (rgb ? "" : " (no rows)"));
    }
    void Beep(unsigned frequency, unsigned milliseconds) override
    {
        log.push_back("beep " + std::to_string(frequency) + "/" + std::to_string(milliseconds));
    }
    void ConversionFinished() override
    {
        flagsClearAtFinish = !converting.load() && !stopRequested.load();
        log.push_back("finished");
    }
};

using Log = std::vector<std::string>;

// What every run ends with.
Log EndSequence()
{
    return {"pos 499", "beep 440/10", "beep 480/10", "beep 520/10", "beep 540/10", "pos 0",
            "finished"};
}

Log Concat(Log head, const Log& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void RunWorker(RecordingHost& host)
{
    ASSERT_TRUE(host.source);
    EXPECT_EQ(ConversionThreadProc(static_cast<ConversionHost*>(&host)), 0u);
    EXPECT_TRUE(host.convertingDuringFrames);
    EXPECT_TRUE(host.flagsClearAtFinish);
}

TEST(ConversionThreadProc, RunsTheRangeFromTheTwoTexts)
{
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        Log body;  // everything before the end sequence
    } const cases[] = {
        {"three frames", "10", "12",
         {"pos 49", "pos 49", "frame 10", "pos 54", "frame 11", "pos 59",
          "frame 12", "last 12"}},
        {"start equal to end", "5", "5", {"pos 24", "pos 24", "frame 5", "last 5"}},
        {"start after end", "20", "10", {"pos 99"}},
        {"start past the stream", "150", "", {"pos 748"}},
        {"start past the stream, end clamped", "150", "1000", {"pos 748", "end 99"}},
        {"end past the stream", "98", "1000",
         {"pos 489", "end 99", "pos 489", "frame 98", "pos 494", "frame 99",
          "last 99"}},
        {"both empty", "", "", {"pos 0", "pos 0", "frame 0", "last 0"}},
        {"letters", "abc", "x", {"pos 0", "pos 0", "frame 0", "last 0"}},
        {"blank, digits, letter", " 12x", " 12x",
         {"pos 59", "pos 59", "frame 12", "last 12"}},
        {"minus one as start", "-1", "3", {"pos -23598"}},
        {"minus one as end", "98", "-1",
         {"pos 489", "end 99", "pos 489", "frame 98", "pos 494", "frame 99",
          "last 99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.startText = c.start;
        host.endText = c.end;
        RunWorker(host);
        EXPECT_EQ(host.log, Concat(c.body, EndSequence()));
    }
}

TEST(ConversionThreadProc, EndsAtStopOrAtTheFirstFailure)
{
    enum class Event { None, Stop, WriteFails, FileEnds, RateRefused };
    struct Case {
        const char* name;
        bool stopBeforeStart;
        Event event;  // at frame 11
        Log body;
    } const cases[] = {
        {"stop during frame 11", false, Event::Stop,
         {"pos 49", "pos 49", "frame 10", "pos 54", "frame 11", "last 11"}},
        // The frame is still shown after the message, and is the one left on show.
        {"write failure at frame 11", false, Event::WriteFails,
         {"pos 49", "pos 49", "frame 10", "pos 54", "write failed 11 (its name)", "unwritten 11",
          "last 11"}},
        // The file holds 11 frames where the stream claims 100: no rows to show at the end.
        {"frame 11 cannot be read", false, Event::FileEnds,
         {"pos 49", "pos 49", "frame 10", "pos 54", "unreadable 11"}},
        // Checked once the frame is in hand, which goes on show.
        {"rate that names no frame", false, Event::RateRefused, {"pos 49", "pos 49", "rate 10", "last 10"}},
        {"stop before the first pass", true, Event::None, {"pos 49"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host(c.event == Event::FileEnds ? 11 : 100);
        host.startText = "10";
        host.endText = "12";
        host.stopRequested = c.stopBeforeStart;
        if (c.event == Event::RateRefused)
            host.fps = 0.5;
        if (c.event == Event::WriteFails) {  // a folder under the still's name is not replaced
            const std::string still = MakeFrameFileName(host.directory.c_str(), 11, 25.0);
            ASSERT_EQ(fixtures::Run("mkdir '" + still + "'"), 0);
        }
        host.onFrame = [&](uint32_t frame) {
            if (frame == 11 && c.event == Event::Stop)
                host.stopRequested = true;
        };
        RunWorker(host);
        EXPECT_EQ(host.log, Concat(c.body, EndSequence()));
    }
}

// Every frame of a run is written, under its timecode name, complete.
TEST(ConversionThreadProc, WritesEachFrameUnderItsName)
{
    RecordingHost host;
    host.startText = "23";
    host.endText = "26";
    RunWorker(host);
    for (uint32_t i = 23; i <= 26; ++i)
        EXPECT_TRUE(stills::IsCompleteFile(MakeFrameFileName(host.directory.c_str(), i, 25.0).c_str(),
                                   TiffFileSize(32, 16)))
            << "frame " << i;
    EXPECT_FALSE(stills::IsCompleteFile(MakeFrameFileName(host.directory.c_str(), 27, 25.0).c_str(),
                                TiffFileSize(32, 16)));
}

TEST(ConversionThreadProc, ConvertsNothingFromAStreamWithoutFrames)
{
    RecordingHost host;
    host.frameCount = 0;
    host.startText = "0";
    host.endText = "10";
    RunWorker(host);
    EXPECT_EQ(host.log, EndSequence());
}

}  // namespace
