// A batch whose frames a selector chooses (BatchJob::selector): the chosen frames' stills, each
// recorded with why it was chosen and its measures, kept ones too; a stop asked for while the
// selector analyses frames that it does not choose ends the run there, not at the end of the
// run; a frame whose picture cannot be analysed ends the run after the stills chosen before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch_runner.h"
#include "media/analysis/frame_selector.h"
#include "media/frame_source.h"
#include "stills/frame_file_name.h"
#include "support/fixtures.h"
#include "support/watchdog.h"

namespace fs = std::filesystem;

namespace {

using media::analysis::Chosen;

// Chooses the frames listed, each when it is offered, with a score of its index and a change
// for odd ones; fails the offer of `failAt`; before the offer of `gateAt` waits for `gate` to
// let it on. Counts its offers.
class ListSelector final : public media::analysis::FrameSelector {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        uint32_t offers = 0;
    };

    ListSelector(std::vector<uint32_t> choose, Shared& shared, uint32_t failAt = UINT32_MAX, uint32_t gateAt = UINT32_MAX)
        : m_choose(std::move(choose)), m_shared(shared), m_failAt(failAt), m_gateAt(gateAt)
    {
    }

    bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) override
    {
        std::unique_lock lock(m_shared.mutex);
        ++m_shared.offers;
        if (index == m_gateAt)
            m_shared.opened.wait(lock, [this] { return m_shared.open; });
        lock.unlock();
        if (index == m_failAt) {
            error = "no planes";
            return false;
        }
        if (std::find(m_choose.begin(), m_choose.end(), index) != m_choose.end())
            out.push_back({index, media::RefFrame(&picture), "scene", index * 1.5,
                           index % 2 ? std::optional<double>(index + 0.25) : std::nullopt});
        return true;
    }
    void Finish(std::vector<Chosen>&) override {}

private:
    const std::vector<uint32_t> m_choose;
    Shared& m_shared;
    const uint32_t m_failAt, m_gateAt;
};

class Recorder : public BatchReport {
public:
    std::vector<uint32_t> written;
    std::vector<uint32_t> asked;  // the frames Continue was asked about
    std::vector<std::string> failures;
    // Continue says false once asked about this frame or one after it.
    uint32_t stopAt = UINT32_MAX;
    ListSelector::Shared* gate = nullptr;  // opened when the stop is asked for

    bool Continue(uint32_t frame) override
    {
        asked.push_back(frame);
        if (frame < stopAt)
            return true;
        if (gate) {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        }
        return false;
    }
    void FrameDone(uint32_t frame, const uint8_t*, StillResult result) override
    {
        if (result == StillResult::Written)
            written.push_back(frame);
    }
    void FetchFailed(uint32_t frame, const std::string& detail) override
    {
        failures.push_back(std::to_string(frame) + ": " + detail);
    }
    void RateRefused(uint32_t) override { ADD_FAILURE() << "rate refused"; }
    void NamesClash(uint32_t, uint32_t) override { ADD_FAILURE() << "names clash"; }
    void WriteFailed(uint32_t frame, const std::string&, int) override { ADD_FAILURE() << "write " << frame; }
};

struct Source {
    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> frames;
};

// 64 x 48, MPEG-4 with B-frames, 300 frames.
Source OpenSource()
{
    Source s;
    s.stream = media::VideoStream::Open(fixtures::Video(
        "batch_chosen.avi", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 300 -c:v mpeg4 -q:v 4 -bf 2 -g 12"));
    if (s.stream)
        s.frames = media::FrameSource::Open(*s.stream, nullptr, media::FrameSourceUse::Batches);
    return s;
}

BatchJob Job(Source& s, const std::string& folder)
{
    BatchJob job;
    job.frames = s.frames.get();
    job.directory = folder;
    job.fps = 25.0;
    job.first = 0;
    job.last = 299;
    job.step = 1;
    job.encodingThreads = 2;
    return job;
}

struct Recorded {
    uint32_t frame;
    bool kept;
    std::string reason;
    std::optional<double> score, change;
    bool operator==(const Recorded&) const = default;
};

// The stills written, each recorded with the selector's reason and measures; a rerun that keeps
// complete stills records the kept ones with theirs too.
TEST(BatchChosen, ChosenStillsAreRecordedWithWhyTheyWereChosen)
{
    const fixtures::Watchdog watchdog("a batch of chosen frames");
    const std::vector<uint32_t> chosen = {0, 7, 40, 41, 299};
    const std::string folder = fixtures::ScratchDir();
    for (const bool rerun : {false, true}) {
        SCOPED_TRACE(rerun ? "a rerun keeping complete stills" : "a first run");
        Source s = OpenSource();
        ASSERT_TRUE(s.frames);
        ListSelector::Shared shared;
        BatchJob job = Job(s, folder);
        job.selector = [&] { return std::make_unique<ListSelector>(chosen, shared); };
        job.keepComplete = rerun;
        std::vector<Recorded> records;
        job.completed = [&](const CompletedStill& still) {
            EXPECT_NE(still.choice, nullptr) << still.frame;
            if (still.choice)
                records.push_back({still.frame, still.kept, still.choice->reason, still.choice->score,
                                   still.choice->change});
            return true;
        };
        Recorder report;
        const BatchOutcome outcome = RunBatch(job, report);
        EXPECT_EQ(outcome.end, BatchEnd::Completed);
        EXPECT_EQ(shared.offers, 300u);
        std::vector<Recorded> expected;
        for (const uint32_t f : chosen) {
            const bool kept = rerun && f != 40;
            expected.push_back({f, kept, "scene", f * 1.5, f % 2 ? std::optional<double>(f + 0.25) : std::nullopt});
        }
        EXPECT_EQ(records, expected);
        EXPECT_EQ(outcome.written, rerun ? 1u : chosen.size());
        EXPECT_EQ(outcome.kept, rerun ? chosen.size() - 1 : 0u);
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(folder))
            files += e.is_regular_file();
        EXPECT_EQ(files, chosen.size());
        if (!rerun) {
            ASSERT_TRUE(fs::remove(MakeFrameFileName(folder, 40, 25.0)));
        }
    }
}

// A stop asked for while the selector goes through frames it does not choose is heard there:
// the selector waits at frame 10 until the batch has asked whether to go on with frame 10 as
// the one analysed last, and the run ends without the frames after it being analysed.
TEST(BatchChosen, AStopWhileTheSelectorAnalysesEndsTheRunThere)
{
    const fixtures::Watchdog watchdog("a batch stopped while its selector analyses");
    Source s = OpenSource();
    ASSERT_TRUE(s.frames);
    const std::string folder = fixtures::ScratchDir();
    ListSelector::Shared shared;
    BatchJob job = Job(s, folder);
    job.selector = [&] { return std::make_unique<ListSelector>(std::vector<uint32_t>{0, 250}, shared, UINT32_MAX, 10); };
    Recorder report;
    report.stopAt = 10;
    report.gate = &shared;
    const BatchOutcome outcome = RunBatch(job, report);
    EXPECT_EQ(outcome.end, BatchEnd::Stopped);
    EXPECT_EQ(report.written, std::vector<uint32_t>{0});
    ASSERT_FALSE(report.asked.empty());
    EXPECT_EQ(report.asked.back(), 10u);
    std::lock_guard lock(shared.mutex);
    EXPECT_GE(shared.offers, 11u);
    EXPECT_LT(shared.offers, 250u) << "analysed on to the next frame chosen";
}

// A frame the selector cannot analyse ends the run: the stills chosen before it are written,
// and it fails with why.
TEST(BatchChosen, AFrameThatCannotBeAnalysedEndsTheRunAfterTheStillsBeforeIt)
{
    const fixtures::Watchdog watchdog("a batch ended by a frame that cannot be analysed");
    Source s = OpenSource();
    ASSERT_TRUE(s.frames);
    const std::string folder = fixtures::ScratchDir();
    ListSelector::Shared shared;
    BatchJob job = Job(s, folder);
    job.selector = [&] { return std::make_unique<ListSelector>(std::vector<uint32_t>{3, 30, 60, 90}, shared, 61); };
    Recorder report;
    const BatchOutcome outcome = RunBatch(job, report);
    EXPECT_EQ(outcome.end, BatchEnd::FetchFailed);
    EXPECT_EQ(report.written, (std::vector<uint32_t>{3, 30, 60}));
    EXPECT_EQ(report.failures, std::vector<std::string>{"61: the picture cannot be analysed: no planes"});
    EXPECT_EQ(outcome.written, 3u);
}

}  // namespace
