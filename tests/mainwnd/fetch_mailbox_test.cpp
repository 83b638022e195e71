// The frame fetcher's mailbox on its own: the newest show or step wins, saves wait in order and
// are never dropped, one wake-up until the window has taken the results, a picture that only
// shows a frame gives way to a newer one, and Stop and Settle end the waits on either side.
#include "mainwnd/fetch_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = FrameRequest::Kind;
using Outcome = FetchedFrame::Outcome;

FrameRequest Asked(Kind kind, uint32_t frame)
{
    FrameRequest r;
    r.kind = kind;
    r.frame = frame;
    return r;
}

FetchedFrame Result(Kind kind, uint32_t frame, Outcome outcome = Outcome::Shown, bool requested = true)
{
    FetchedFrame f;
    f.kind = kind;
    f.frame = frame;
    f.outcome = outcome;
    f.requested = requested;
    return f;
}

// What the fetcher's side is handed, in order, until nothing waits (each served at once).
std::vector<std::pair<Kind, uint32_t>> Drain(FetchMailbox& mail)
{
    std::vector<std::pair<Kind, uint32_t>> served;
    while (!mail.Idle()) {
        const std::optional<FrameRequest> r = mail.Next();
        if (!r)
            break;
        served.emplace_back(r->kind, r->frame);
        mail.Served();
    }
    return served;
}

TEST(FetchMailbox, TheNewestShowWinsAndSavesWaitInOrderBeforeIt)
{
    FetchMailbox mail({});
    mail.Request(Asked(Kind::Show, 10));
    mail.Request(Asked(Kind::Save, 10));
    mail.Request(Asked(Kind::Show, 20));
    mail.Request(Asked(Kind::Save, 20));
    mail.Request(Asked(Kind::Step, 21));  // a step replaces a waiting show as well
    EXPECT_EQ(mail.WaitingShow(), 21u);
    EXPECT_EQ(Drain(mail), (std::vector<std::pair<Kind, uint32_t>>{
                               {Kind::Save, 10}, {Kind::Save, 20}, {Kind::Step, 21}}));
    EXPECT_EQ(mail.WaitingShow(), std::nullopt);
    EXPECT_TRUE(mail.Idle());
}

TEST(FetchMailbox, OneWakeUpUntilTheResultsAreTakenAndANewerPictureReplacesAnOlderOne)
{
    std::atomic<int> wakes = 0;
    FetchMailbox mail([&wakes] { ++wakes; });
    mail.Post(Result(Kind::Show, 5, Outcome::Shown, false));  // on the way to 40
    mail.Post(Result(Kind::Show, 12, Outcome::Shown, false));
    mail.Post(Result(Kind::Save, 7, Outcome::Written));
    mail.Post(Result(Kind::Step, 8));
    mail.Post(Result(Kind::Step, 9));   // a step's own frame is kept
    mail.Post(Result(Kind::Show, 40));
    mail.Post(Result(Kind::Show, 41, Outcome::Unreadable));
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(mail.Idle());

    const std::optional<FetchedFrame> first = mail.Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame, 12u);  // 5 gave way to it
    mail.Post(Result(Kind::Show, 50));  // results still wait: no new wake-up
    EXPECT_EQ(wakes, 1);
    std::vector<std::pair<uint32_t, Outcome>> taken;
    while (std::optional<FetchedFrame> f = mail.Take())
        taken.emplace_back(f->frame, f->outcome);
    EXPECT_EQ(taken, (std::vector<std::pair<uint32_t, Outcome>>{{7, Outcome::Written},
                                                                 {8, Outcome::Shown},
                                                                 {9, Outcome::Shown},
                                                                 {40, Outcome::Shown},
                                                                 {41, Outcome::Unreadable},
                                                                 {50, Outcome::Shown}}));
    EXPECT_TRUE(mail.Idle());
    mail.Post(Result(Kind::Show, 60));  // the box was emptied: this one wakes again
    EXPECT_EQ(wakes, 2);
}

TEST(FetchMailbox, StopWakesTheWaitingFetcherAndDropsWhatWaits)
{
    FetchMailbox mail({});
    auto fetcher = std::async(std::launch::async, [&mail] { return mail.Next(); });
    EXPECT_EQ(fetcher.wait_for(50ms), std::future_status::timeout);
    mail.Stop();
    ASSERT_EQ(fetcher.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(fetcher.get());
    EXPECT_TRUE(mail.Ending());

    mail.Request(Asked(Kind::Save, 3));  // after Stop nothing is taken in
    EXPECT_FALSE(mail.Next());
    EXPECT_TRUE(mail.Idle());
}

// Settle drops the waiting show, has the one being served give way, keeps the saves, and
// returns once the last of them is served.
TEST(FetchMailbox, SettleWaitsForTheSavesAndDropsTheShows)
{
    FetchMailbox mail({});
    mail.Request(Asked(Kind::Show, 1));
    ASSERT_EQ(mail.Next()->frame, 1u);  // being served
    mail.Request(Asked(Kind::Save, 2));
    mail.Request(Asked(Kind::Show, 3));

    std::vector<std::pair<Kind, uint32_t>> served;
    std::atomic<bool> sawEnding = false;
    std::thread fetcher([&] {
        while (!mail.Ending())
            std::this_thread::sleep_for(1ms);
        sawEnding = true;  // the show under way gives way
        mail.Served();
        const std::optional<FrameRequest> next = mail.Next();
        served.emplace_back(next->kind, next->frame);
        std::this_thread::sleep_for(20ms);  // the save being written
        mail.Served();
    });
    mail.Settle();
    EXPECT_TRUE(sawEnding);
    EXPECT_EQ(served, (std::vector<std::pair<Kind, uint32_t>>{{Kind::Save, 2}}));
    EXPECT_FALSE(mail.Ending());
    EXPECT_EQ(mail.WaitingShow(), std::nullopt);
    EXPECT_TRUE(mail.Idle());
    fetcher.join();
}

}  // namespace
