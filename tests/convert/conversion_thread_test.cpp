// The worker loop against a host that records every call, over a small video made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_thread.h"
#include "convert/run_frames.h"
#include "media/analysis/frame_selector.h"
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
    explicit RecordingHost(uint32_t fileFrames = 100) : RecordingHost(Video(fileFrames)) {}
    explicit RecordingHost(const std::string& path)
    {
        stream = media::VideoStream::Open(path);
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
    std::function<void(BatchJob&)> shapeJob;  // which frames the job writes (all of the range)
    std::function<void()> onStopSeen;       // called when the flag is read while a stop is asked
    std::function<void(int)> onPos;         // called as each position is sent

    std::vector<std::string> log;
    bool convertingDuringFrames = true;
    bool flagsClearAtFinish = false;

    std::atomic<bool> converting{false};
    std::atomic<bool> stopRequested{false};

    std::atomic<bool>& ConvertingFlag() override { return converting; }
    std::atomic<bool>& StopRequestedFlag() override
    {
        if (stopRequested && onStopSeen)
            onStopSeen();
        return stopRequested;
    }
    std::string StartFrameText() override { return startText; }
    std::string EndFrameText() override { return endText; }
    uint32_t FrameCount() override { return frameCount; }
    BatchJob Batch() override
    {
        BatchJob job;
        job.frames = source.get();
        job.directory = directory;
        job.fps = fps;
        if (shapeJob)
            shapeJob(job);
        return job;
    }
    void NoKeyframeIndex() override { log.push_back("no keyframe index"); }
    void SendProgressPos(int pos) override
    {
        log.push_back("pos " + std::to_string(pos));
        if (onPos)
            onPos(pos);
    }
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

// Three shots of 15 frames at 160 x 120, 25 a second (cuts at 15 and 30), coded as MPEG-4 in
// AVI with a keyframe every 10 frames and none at the cuts.
std::string ShotsClip()
{
    return fixtures::Video(
        "worker_shots_mpeg4.avi",
        "-f lavfi -i testsrc2=s=160x120:r=25:d=0.6 -f lavfi -i smptebars=s=160x120:r=25:d=0.6 "
        "-f lavfi -i color=c=0xC83C3C:s=160x120:r=25:d=0.6 -f lavfi -i color=c=yellow:s=24x24:r=25:d=0.6 "
        "-filter_complex \"[0]format=yuv420p,setsar=1[a];[1]scroll=h=0.01,format=yuv420p,setsar=1[b];"
        "[2][3]overlay=x='20+3*n':y=40,format=yuv420p,setsar=1[c];[a][b][c]concat=n=3:v=1:a=0\" "
        "-c:v mpeg4 -bf 0 -g 10 -q:v 3 -sc_threshold 1000000000");
}

// The frames a run wrote, in the order it wrote them.
std::vector<uint32_t> Written(const Log& log)
{
    std::vector<uint32_t> frames;
    for (const std::string& line : log)
        if (line.rfind("frame ", 0) == 0)
            frames.push_back(static_cast<uint32_t>(std::stoul(line.substr(6))));
    return frames;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last, uint32_t step)
{
    std::vector<uint32_t> frames;
    for (uint32_t i = first; i <= last; i += step)
        frames.push_back(i);
    return frames;
}

// Each frame choice over frames 3 ... 42: every frame and every Nth as before, the keyframes of
// the index, the first frame of each shot, one frame of each stretch of N; each under its own
// name, the run ending on the last, then the end sequence.
TEST(ConversionThreadProc, WritesTheFramesTheChoiceSays)
{
    const struct {
        const char* name;
        RunFrames frames;
        std::vector<uint32_t> written;  // empty: one of each stretch of N
    } cases[] = {
        {"every frame", {WhichFrames::Every, 4}, Range(3, 42, 1)},
        {"every 4th", {WhichFrames::EveryNth, 4}, Range(3, 42, 4)},
        {"keyframes", {WhichFrames::Keyframes, 4}, {10, 20, 30, 40}},
        {"shots", {WhichFrames::Shots, 4}, {3, 15, 30}},
        {"sharpest of every 6", {WhichFrames::Sharpest, 6}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host(ShotsClip());
        host.startText = "3";
        host.endText = "42";
        host.frameCount = 45;
        host.shapeJob = [&](BatchJob& job) { ChooseRunFrames(c.frames, job); };
        RunWorker(host);
        const std::vector<uint32_t> written = Written(host.log);
        if (c.written.empty()) {
            // One frame of each of 3 ... 8, 9 ... 14, ..., 39 ... 42.
            ASSERT_EQ(written.size(), 7u);
            for (size_t k = 0; k < written.size(); ++k) {
                EXPECT_GE(written[k], 3 + 6 * k);
                EXPECT_LE(written[k], std::min<size_t>(3 + 6 * k + 5, 42));
            }
        } else {
            EXPECT_EQ(written, c.written);
        }
        ASSERT_FALSE(written.empty());
        for (const uint32_t frame : written)
            EXPECT_TRUE(stills::IsCompleteFile(MakeFrameFileName(host.directory.c_str(), frame, 25.0).c_str(),
                                               TiffFileSize(160, 120)))
                << "frame " << frame;
        const Log tail = Concat({"last " + std::to_string(written.back())}, EndSequence());
        ASSERT_GE(host.log.size(), tail.size());
        EXPECT_EQ(Log(host.log.end() - static_cast<std::ptrdiff_t>(tail.size()), host.log.end()), tail);
    }
}

// An MPEG-2 AVI with its index hidden (idx1 renamed JUNK): its chunks do not say which are
// keyframes, so nothing tells them before decoding.
std::string WithoutKeyframeIndex()
{
    std::string bytes = fixtures::ReadFile(
        fixtures::Video("worker_mpeg2_10.avi", "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 10 -c:v mpeg2video -g 5 -bf 0"));
    const size_t index = bytes.rfind("idx1");
    EXPECT_NE(index, std::string::npos);
    if (index != std::string::npos)
        bytes.replace(index, 4, "JUNK");
    const std::string path = fixtures::ScratchDir() + "/no_index.avi";
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

// A file whose index tells no keyframes: keyframes only writes nothing, the host says so, and
// the run ends as any other; an empty range has nothing to ask.
TEST(ConversionThreadProc, KeyframesOfAFileWithoutAnIndexWriteNothing)
{
    const std::string path = WithoutKeyframeIndex();
    const struct {
        const char* start;
        const char* end;
        Log body;
    } cases[] = {
        {"0", "9", {"pos 0", "no keyframe index"}},
        {"5", "2", {"pos 249"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " ... " + c.end);
        RecordingHost host(path);
        host.startText = c.start;
        host.endText = c.end;
        host.frameCount = 10;
        host.shapeJob = [](BatchJob& job) { ChooseRunFrames({WhichFrames::Keyframes, 1}, job); };
        RunWorker(host);
        EXPECT_EQ(host.log, Concat(c.body, EndSequence()));
        EXPECT_TRUE(std::filesystem::is_empty(host.directory));
    }
}

// Holds the frames offered from `at` on until released (or 30 s have passed), and passes them on.
class HeldSelector : public media::analysis::FrameSelector {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;

        void Release()
        {
            std::lock_guard lock(mutex);
            released = true;
            cv.notify_all();
        }
    };

    HeldSelector(std::unique_ptr<media::analysis::FrameSelector> inner, uint32_t at, std::shared_ptr<Gate> gate)
        : m_inner(std::move(inner)), m_at(at), m_gate(std::move(gate))
    {
    }
    bool Offer(uint32_t index, const AVFrame& picture, std::vector<media::analysis::Chosen>& out,
               std::string& error) override
    {
        if (index >= m_at) {
            std::unique_lock lock(m_gate->mutex);
            if (!m_gate->cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_gate->released; }))
                m_gate->released = true;  // never released: the run goes on, once
        }
        return m_inner->Offer(index, picture, out, error);
    }
    void Finish(std::vector<media::analysis::Chosen>& out) override { m_inner->Finish(out); }

private:
    std::unique_ptr<media::analysis::FrameSelector> m_inner;
    uint32_t m_at;
    std::shared_ptr<Gate> m_gate;
};

// While the selector looks at the pictures (the sharpest of the whole range is known only at
// its end), the worker hears the progress of the analysis and a stop asked for meanwhile: the
// run ends with nothing written, and the end sequence follows.
TEST(ConversionThreadProc, AStopAskedForWhileTheSelectorLooksEndsTheRun)
{
    RecordingHost host;
    host.startText = "0";
    host.endText = "99";
    const auto gate = std::make_shared<HeldSelector::Gate>();
    host.shapeJob = [gate](BatchJob& job) {
        ChooseRunFrames({WhichFrames::Sharpest, 1000}, job);
        job.selector = [inner = job.selector, gate] { return std::make_unique<HeldSelector>(inner(), 5, gate); };
    };
    // The analysis is held at frame 5: the first position after the start's is the analysis's,
    // and the stop asked for then is heard at the next.
    int positions = 0;
    host.onPos = [&](int) {
        if (++positions == 2)
            host.stopRequested = true;
    };
    host.onStopSeen = [gate] { gate->Release(); };
    RunWorker(host);
    ASSERT_EQ(host.log.size(), 2 + EndSequence().size()) << ::testing::PrintToString(host.log);
    EXPECT_EQ(host.log[0], "pos 0");
    ASSERT_EQ(host.log[1].rfind("pos ", 0), 0u);
    EXPECT_LE(std::stoi(host.log[1].substr(4)), 24);  // frame 5's at most
    EXPECT_EQ(Log(host.log.begin() + 2, host.log.end()), EndSequence());
    EXPECT_TRUE(std::filesystem::is_empty(host.directory));
}

}  // namespace
