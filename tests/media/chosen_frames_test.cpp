// A run whose frames a selector chooses (FrameSource::ReadAheadChosen, NextChosen): with a
// selector of the test's that chooses by a rule, holds frames back and hands them over late,
// fails an Offer or finds no memory in one, the frames handed out are exactly the chosen ones,
// in order, each with why and its measures and the bytes of its still fetched alone; a failed
// frame comes after those chosen before it and ends the run; one decoder offers the frames in
// order even where a plain run takes two; a caller that stops waiting, fetches another frame,
// starts another run or goes away ends the run without a deadlock (a watchdog ends the test
// program with a message if one ever hangs).
#include "avi_test_util.h"
#include "media/analysis/frame_selector.h"
#include "media/frame_source.h"
#include "support/fixtures.h"
#include "support/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::analysis::Chosen;
using media::analysis::FrameSelector;

// What the test's selector was offered and what became of it, read on the test's thread (the
// selector lives on the read-ahead's).
struct Record {
    std::mutex mutex;
    std::vector<uint32_t> offered;
    bool finished = false;
    bool gone = false;

    std::vector<uint32_t> Offered()
    {
        std::lock_guard lock(mutex);
        return offered;
    }
    bool Finished()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    bool Gone()
    {
        std::lock_guard lock(mutex);
        return gone;
    }
};

constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();

// How the test's selector chooses.
struct Rule {
    const char* name;
    std::function<bool(uint32_t index)> choose;
    // Chosen frames from `holdFrom` on are held back (their pictures referenced) and handed over
    // together when a frame from `release` on is offered, before that frame's own choice; those
    // still held at the end of the run, by Finish.
    uint32_t holdFrom = kNever;
    uint32_t release = kNever;
    // The offer (counted from 0) whose picture cannot be analysed, or in which there is no memory.
    uint32_t failAt = kNever;
    uint32_t throwAt = kNever;
};

constexpr const char* kFault = "a fault of the test";

// A chosen frame's measures: a score always, a change for odd frames only.
double ScoreOf(uint32_t index) { return index * 0.25; }
std::optional<double> ChangeOf(uint32_t index)
{
    return index % 2 ? std::optional<double>(index + 0.5) : std::nullopt;
}

class RuleSelector final : public FrameSelector {
public:
    RuleSelector(Rule rule, std::shared_ptr<Record> record,
                 std::function<void(uint32_t index)> gate = {})
        : m_rule(std::move(rule)), m_record(std::move(record)), m_gate(std::move(gate))
    {
    }
    ~RuleSelector() override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->gone = true;
    }

    bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) override
    {
        {
            std::lock_guard lock(m_record->mutex);
            m_record->offered.push_back(index);
        }
        if (m_gate)
            m_gate(index);
        const uint32_t offer = m_offers++;
        if (offer == m_rule.throwAt)
            throw std::bad_alloc();
        if (offer == m_rule.failAt) {
            error = kFault;
            return false;
        }
        if (index >= m_rule.release)
            Flush(out);
        if (!m_rule.choose(index))
            return true;
        Chosen c{index, media::RefFrame(&picture), "rule", ScoreOf(index), ChangeOf(index)};
        if (index >= m_rule.holdFrom && index < m_rule.release)
            m_held.push_back(std::move(c));
        else
            out.push_back(std::move(c));
        return true;
    }

    void Finish(std::vector<Chosen>& out) override
    {
        Flush(out);
        std::lock_guard lock(m_record->mutex);
        m_record->finished = true;
    }

private:
    void Flush(std::vector<Chosen>& out)
    {
        for (Chosen& c : m_held)
            out.push_back(std::move(c));
        m_held.clear();
    }

    const Rule m_rule;
    const std::shared_ptr<Record> m_record;
    const std::function<void(uint32_t)> m_gate;
    uint32_t m_offers = 0;
    std::vector<Chosen> m_held;
};

struct Source {
    const char* name;
    const char* args;
};

// The read-ahead tests' streams: one that reorders its pictures, one of keyframes only (whose
// plain runs two decoders share), one with null chunks (a picture shown again), one whose
// pictures are read from the file's map.
const Source kSources[] = {
    {"mpeg4", "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 120 -c:v mpeg4 -q:v 5 -bf 2 -g 30"},
    {"ffv1_every_1", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 31 -c:v ffv1 -g 1"},
    {"mjpeg_nulls", "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 40 -vf \"select='not(between(n\\,5\\,7))'\" "
                    "-fps_mode passthrough -c:v mjpeg"},
    {"raw_mapped", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 23 -c:v rawvideo -pix_fmt bgr24"},
};

std::string PathOf(const Source& source)
{
    return fixtures::Video(std::string("readahead_") + source.name + ".avi", source.args);
}

const Source& SourceNamed(const std::string& name)
{
    return *std::find_if(std::begin(kSources), std::end(kSources), [&](const Source& s) { return s.name == name; });
}

// Every frame's still fetched alone, each a jump (last first), as RGB rows.
std::vector<std::string> StillsAlone(const std::string& path)
{
    avitest::Opened plain = avitest::Open(path);
    EXPECT_TRUE(plain);
    std::vector<std::string> stills(plain ? plain.length : 0);
    const size_t bytes = plain ? size_t{plain.width} * 3u * plain.height : 0;
    for (uint32_t i = static_cast<uint32_t>(stills.size()); i-- > 0;) {
        const uint8_t* rgb = plain.source->GetStill(i);
        EXPECT_NE(rgb, nullptr) << "frame " << i;
        if (rgb)
            stills[i].assign(reinterpret_cast<const char*>(rgb), bytes);
    }
    return stills;
}

std::string Text(const std::vector<uint32_t>& frames)
{
    std::string text;
    for (const uint32_t f : frames)
        text += (text.empty() ? "" : " ") + std::to_string(f);
    return text;
}

std::vector<uint32_t> FramesOf(const media::FrameRun& run)
{
    std::vector<uint32_t> frames;
    for (uint64_t p = 0; p < run.Size(); ++p)
        frames.push_back(run[p]);
    return frames;
}

class ChosenFrames : public testing::TestWithParam<Source> {};

// Each rule over runs of every frame, every other frame and a list, by a caller that fetches
// each still (GetStill) and by one that takes them and keeps three in hand, as a batch's
// encoders do (TakeStill): the frames the rule chooses and no others, in order, each the bytes
// of its still fetched alone, with the selector's reason and measures; the frame whose offer
// failed last, failing with why; every frame of the run up to there offered once, in order.
TEST_P(ChosenFrames, AreTheChosenFramesInOrderAsFetchedAlone)
{
    const std::string path = PathOf(GetParam());
    const std::vector<std::string> alone = StillsAlone(path);
    const auto n = static_cast<uint32_t>(alone.size());
    ASSERT_GT(n, 20u);
    const Rule rules[] = {
        {"every third", [](uint32_t i) { return i % 3 == 0; }},
        {"none", [](uint32_t) { return false; }},
        // Twelve frames held, three times the ring's images, handed over at once.
        {"frames held back and handed over late", [](uint32_t i) { return i >= 4 && i < 16; }, 4, 17},
        {"all held to the end of the run", [](uint32_t i) { return i % 2 == 0; }, 0, kNever},
        {"a failed offer after frames held", [](uint32_t i) { return i % 4 == 1; }, 4, 12, 9},
        {"no memory in an offer", [](uint32_t i) { return i % 2 == 1; }, kNever, kNever, kNever, 7},
        {"a failed first offer", [](uint32_t) { return true; }, kNever, kNever, 0},
    };
    const media::FrameRun runs[] = {
        media::FrameRun::Every(0, n - 1, 1),
        media::FrameRun::Every(3, n - 2, 2),
        media::FrameRun::Listed({1, 2, 3, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, n / 2, n - 3, n - 1}),
    };
    for (const Rule& rule : rules)
        for (const media::FrameRun& run : runs)
            for (const size_t kept : {size_t{0}, size_t{3}}) {
                SCOPED_TRACE(std::string(rule.name) + "; run " + Text(FramesOf(run)) + "; " + std::to_string(kept) +
                             " stills kept in hand");
                const fixtures::Watchdog watchdog(std::string("a chosen run of ") + GetParam().name + ", " + rule.name);
                // What the run is to give: the frames chosen before the offer that fails, and
                // that frame.
                std::vector<uint32_t> offered, expected;
                uint32_t failed = kNever;
                for (uint64_t p = 0; p < run.Size(); ++p) {
                    offered.push_back(run[p]);
                    if (p == rule.failAt || p == rule.throwAt) {
                        failed = run[p];
                        break;
                    }
                    if (rule.choose(run[p]))
                        expected.push_back(run[p]);
                }
                if (failed != kNever)
                    expected.push_back(failed);

                avitest::Opened o = avitest::Open(path, media::FrameSourceUse::Batches);
                ASSERT_TRUE(o);
                const auto record = std::make_shared<Record>();
                ASSERT_TRUE(o.source->ReadAheadChosen(run, pixels::FrameLayout::Rgb,
                                                      std::make_unique<RuleSelector>(rule, record)));
                std::vector<uint32_t> given;
                std::vector<std::unique_ptr<pixels::FrameImage>> inHand;
                while (const std::optional<media::FrameSource::Choice> choice = o.source->NextChosen()) {
                    const uint32_t i = choice->index;
                    given.push_back(i);
                    ASSERT_LE(given.size(), expected.size()) << "more frames than chosen: " << Text(given);
                    if (i == failed) {
                        EXPECT_EQ(o.source->GetStill(i), nullptr);
                        const std::string why = rule.failAt != kNever
                                                    ? std::string("the picture cannot be analysed: ") + kFault
                                                    : std::string("out of memory");
                        EXPECT_EQ(o.source->LastError(), why);
                        continue;
                    }
                    EXPECT_EQ(choice->reason, "rule") << "frame " << i;
                    EXPECT_EQ(choice->score, ScoreOf(i)) << "frame " << i;
                    EXPECT_EQ(choice->change, ChangeOf(i)) << "frame " << i;
                    if (kept == 0) {
                        const uint8_t* rgb = o.source->GetStill(i);
                        ASSERT_NE(rgb, nullptr) << "frame " << i << ": " << o.source->LastError();
                        EXPECT_TRUE(std::equal(alone[i].begin(), alone[i].end(), reinterpret_cast<const char*>(rgb)))
                            << "frame " << i;
                    } else {
                        std::unique_ptr<pixels::FrameImage> spare;
                        if (inHand.size() == kept) {
                            spare = std::move(inHand.front());
                            inHand.erase(inHand.begin());
                        }
                        std::unique_ptr<pixels::FrameImage> image = o.source->TakeStill(i, std::move(spare));
                        ASSERT_TRUE(image) << "frame " << i << ": " << o.source->LastError();
                        EXPECT_TRUE(std::equal(alone[i].begin(), alone[i].end(),
                                               reinterpret_cast<const char*>(image->Data())))
                            << "frame " << i;
                        inHand.push_back(std::move(image));
                    }
                }
                EXPECT_EQ(given, expected);
                EXPECT_FALSE(o.source->NextChosen()) << "the run is over";
                EXPECT_EQ(record->Offered(), offered);
                EXPECT_TRUE(record->Finished()) << "the frames held were asked for";
                EXPECT_TRUE(record->Gone()) << "the selector is let go of with the run";
                // The engine is the caller's again.
                const uint8_t* rgb = o.source->GetStill(n / 3);
                ASSERT_NE(rgb, nullptr) << o.source->LastError();
                EXPECT_TRUE(std::equal(alone[n / 3].begin(), alone[n / 3].end(), reinterpret_cast<const char*>(rgb)));
            }
}

INSTANTIATE_TEST_SUITE_P(Streams, ChosenFrames, testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// What a selector chooses depends on the frames before: one decoder offers them in order, even
// for a stream whose plain runs two decoders share.
TEST(ChosenFramesDecoders, OneDecoderWhereAPlainRunTakesTwo)
{
    const fixtures::Watchdog watchdog("a chosen run of FFV1 keyframes");
    avitest::Opened o = avitest::Open(PathOf(SourceNamed("ffv1_every_1")), media::FrameSourceUse::Batches);
    ASSERT_TRUE(o);
    const media::FrameRun run = media::FrameRun::Every(0, o.length - 1, 1);
    o.source->ReadAhead(run, pixels::FrameLayout::Rgb);
    ASSERT_NE(o.source->GetStill(0), nullptr);
    EXPECT_EQ(o.source->ReadAheadDecoders(), std::thread::hardware_concurrency() >= 2 ? 2 : 1);

    const auto record = std::make_shared<Record>();
    ASSERT_TRUE(o.source->ReadAheadChosen(run, pixels::FrameLayout::Rgb,
                                          std::make_unique<RuleSelector>(Rule{"all", [](uint32_t) { return true; }}, record)));
    for (uint32_t i = 0; i < o.length; ++i) {
        const std::optional<media::FrameSource::Choice> choice = o.source->NextChosen();
        ASSERT_TRUE(choice);
        ASSERT_EQ(choice->index, i);
        ASSERT_NE(o.source->GetStill(i), nullptr) << o.source->LastError();
        EXPECT_EQ(o.source->ReadAheadDecoders(), 1);
    }
    EXPECT_FALSE(o.source->NextChosen());
    EXPECT_EQ(record->Offered(), FramesOf(run));
}

// A caller waiting for the next choice is asked a few times a second whether to go on, with the
// frame the selector was offered last; false ends the run there (the selector is not offered
// the rest) and nothing is handed out. The selector stops at frame 10 until the caller has seen
// it offered, so the caller is sure to be asked while the run is under way.
TEST(ChosenFramesStop, ACallerThatStopsWaitingEndsTheRun)
{
    const std::string path = PathOf(SourceNamed("mpeg4"));
    const std::vector<std::string> alone = StillsAlone(path);
    const fixtures::Watchdog watchdog("a chosen run stopped while it analyses");
    avitest::Opened o = avitest::Open(path, media::FrameSourceUse::Batches);
    ASSERT_TRUE(o);
    std::mutex mutex;
    std::condition_variable seen;
    bool tenSeen = false;
    const auto gate = [&](uint32_t index) {
        if (index != 10)
            return;
        std::unique_lock lock(mutex);
        seen.wait(lock, [&] { return tenSeen; });
    };
    const auto record = std::make_shared<Record>();
    const media::FrameRun run = media::FrameRun::Every(0, o.length - 1, 1);
    ASSERT_TRUE(o.source->ReadAheadChosen(
        run, pixels::FrameLayout::Rgb,
        std::make_unique<RuleSelector>(Rule{"the first", [](uint32_t i) { return i == 0; }}, record, gate)));
    const std::optional<media::FrameSource::Choice> first = o.source->NextChosen();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 0u);
    ASSERT_NE(o.source->GetStill(0), nullptr);

    std::vector<uint32_t> asked;
    const std::optional<media::FrameSource::Choice> next = o.source->NextChosen([&](uint32_t offered) {
        asked.push_back(offered);
        if (offered < 10)
            return true;
        {
            std::lock_guard lock(mutex);
            tenSeen = true;
        }
        seen.notify_all();
        return false;
    });
    EXPECT_FALSE(next);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 10u);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    // The run ended there: the selector was not offered the frames to the end, and is gone.
    EXPECT_TRUE(record->Gone());
    const std::vector<uint32_t> offered = record->Offered();
    ASSERT_GE(offered.size(), 11u);
    EXPECT_LT(offered.size(), size_t{o.length}) << "offered every frame of the run: " << Text(offered);
    EXPECT_EQ(std::vector<uint32_t>(offered.begin(), offered.begin() + 11), FramesOf(media::FrameRun::Every(0, 10, 1)));
    EXPECT_FALSE(o.source->NextChosen());
    // The engine is the caller's again.
    const uint8_t* rgb = o.source->GetStill(50);
    ASSERT_NE(rgb, nullptr) << o.source->LastError();
    EXPECT_TRUE(std::equal(alone[50].begin(), alone[50].end(), reinterpret_cast<const char*>(rgb)));
}

// Whatever the worker is doing (waiting for an image to hand a chosen frame over in, with the
// ring full, or holding pictures back), the caller can end the run at any time: by fetching a
// frame it was not told of, by announcing another run, or by going away. The frames it fetches
// then are the plain ones, and a new chosen run gives its own frames.
TEST(ChosenFramesStop, AnotherFetchOrRunOrTheEndOfTheSourceEndsTheRun)
{
    const std::string path = PathOf(SourceNamed("mpeg4"));
    const std::vector<std::string> alone = StillsAlone(path);
    const auto n = static_cast<uint32_t>(alone.size());
    const Rule rules[] = {
        {"every frame: the ring fills up", [](uint32_t) { return true; }},
        {"frames held back", [](uint32_t i) { return i % 2 == 0; }, 2, 60},
    };
    enum class End { FetchAnother, FetchLater, ChosenRun, PlainRun, SourceGone };
    const struct {
        const char* name;
        End end;
    } ends[] = {
        {"a fetch of a frame before (not the one on hand, which leaves the run as it is)", End::FetchAnother},
        {"a fetch of a frame after the next chosen", End::FetchLater},
        {"another chosen run", End::ChosenRun},
        {"a plain run", End::PlainRun},
        {"the source destroyed", End::SourceGone},
    };
    const auto matches = [&](const uint8_t* rgb, uint32_t i) {
        return rgb && std::equal(alone[i].begin(), alone[i].end(), reinterpret_cast<const char*>(rgb));
    };
    for (const Rule& rule : rules)
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(rule.name) + ", ended by " + end.name);
            const fixtures::Watchdog watchdog(std::string("a chosen run (") + rule.name + ") ended by " + end.name);
            avitest::Opened o = avitest::Open(path, media::FrameSourceUse::Batches);
            ASSERT_TRUE(o);
            const auto record = std::make_shared<Record>();
            ASSERT_TRUE(o.source->ReadAheadChosen(media::FrameRun::Every(0, n - 1, 1), pixels::FrameLayout::Rgb,
                                                  std::make_unique<RuleSelector>(rule, record)));
            // Two chosen frames taken; meanwhile the worker goes on as far as it can.
            for (int k = 0; k < 2; ++k) {
                const std::optional<media::FrameSource::Choice> choice = o.source->NextChosen();
                ASSERT_TRUE(choice);
                ASSERT_TRUE(matches(o.source->GetStill(choice->index), choice->index)) << choice->index;
            }
            // Time for the worker to fill the ring or take up pictures (what it is doing when the
            // run ends changes nothing of what follows).
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            switch (end.end) {
            case End::FetchAnother:
                EXPECT_TRUE(matches(o.source->GetStill(0), 0));
                EXPECT_FALSE(o.source->NextChosen());
                break;
            case End::FetchLater:
                EXPECT_TRUE(matches(o.source->GetStill(n - 10), n - 10));
                EXPECT_FALSE(o.source->NextChosen());
                break;
            case End::ChosenRun: {
                const auto again = std::make_shared<Record>();
                ASSERT_TRUE(o.source->ReadAheadChosen(
                    media::FrameRun::Every(5, 40, 1), pixels::FrameLayout::Rgb,
                    std::make_unique<RuleSelector>(Rule{"every fifth", [](uint32_t i) { return i % 5 == 0; }}, again)));
                EXPECT_TRUE(record->Gone());
                std::vector<uint32_t> given;
                while (const std::optional<media::FrameSource::Choice> choice = o.source->NextChosen()) {
                    given.push_back(choice->index);
                    EXPECT_TRUE(matches(o.source->GetStill(choice->index), choice->index)) << choice->index;
                }
                EXPECT_EQ(given, (std::vector<uint32_t>{5, 10, 15, 20, 25, 30, 35, 40}));
                break;
            }
            case End::PlainRun:
                o.source->ReadAhead(media::FrameRun::Every(7, 12, 1), pixels::FrameLayout::Rgb);
                EXPECT_FALSE(o.source->NextChosen());
                for (uint32_t i = 7; i <= 12; ++i)
                    EXPECT_TRUE(matches(o.source->GetStill(i), i)) << i;
                break;
            case End::SourceGone:
                o.source.reset();
                break;
            }
            EXPECT_TRUE(record->Gone());
            const std::vector<uint32_t> offered = record->Offered();
            EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
        }
}

}  // namespace
