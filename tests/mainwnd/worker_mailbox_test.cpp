// The worker's mailbox on its own: one wake-up a round, edits taken in order, the frame index
// taken with them, pictures offered only when the last one came back, and a call the worker
// waits for.
#include "mainwnd/worker_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using workermail::EndFrameText;
using workermail::FramePicture;
using workermail::ProgressPos;
using workermail::RunEnded;
using workermail::WaitedCall;

// Counts wake-ups, from any thread.
class WakeCounter {
public:
    // Wake returns a callback that holds this counter, so the counter must outlive the mailbox
    // given the callback. Each call counts and notifies under the lock, so WaitFor on another
    // thread sees the new count.
    std::function<void()> Wake()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }
    int Count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // The predicate form returns at once if the count was reached before the wait began, and it
    // ignores spurious wake-ups.
    void WaitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex, because the wake callback can run on the worker's thread while the test
    // thread reads it.
    int m_count = 0;
};

TEST(WorkerMailbox, WakesOnceARoundAndHandsOverTheEditsInOrder)
{
    WakeCounter wakes;
    WorkerMailbox mailbox(wakes.Wake());
    mailbox.Post(ProgressPos{49});
    mailbox.Post(EndFrameText{"99"});
    // With a wake-up already pending from the first Post, this position and the RunEnded after it
    // join the same round, so all four posts cost a single wake-up.
    mailbox.Post(ProgressPos{54}, 1h);
    mailbox.Post(RunEnded{});
    EXPECT_EQ(wakes.Count(), 1);

    WorkerMail mail = mailbox.TakeAll();
    ASSERT_EQ(mail.edits.size(), 4u);
    EXPECT_EQ(std::get<ProgressPos>(mail.edits[0]).pos, 49);
    EXPECT_EQ(std::get<EndFrameText>(mail.edits[1]).text, "99");
    EXPECT_EQ(std::get<ProgressPos>(mail.edits[2]).pos, 54);
    EXPECT_TRUE(std::holds_alternative<RunEnded>(mail.edits[3]));
    // TakeAll empties the mailbox, so a second call straight after it returns no edits.
    EXPECT_TRUE(mailbox.TakeAll().edits.empty());

    // A position that may wait goes with the next wake-up when the last one was just now.
    mailbox.Post(ProgressPos{59}, 1h);
    // Just after a round, a position allowed to wait an hour wakes nothing. The immediate post of
    // 499 then wakes (count 2) and carries 59 with it, in posting order.
    EXPECT_EQ(wakes.Count(), 1);
    mailbox.Post(ProgressPos{499});
    EXPECT_EQ(wakes.Count(), 2);
    mail = mailbox.TakeAll();
    ASSERT_EQ(mail.edits.size(), 2u);
    EXPECT_EQ(std::get<ProgressPos>(mail.edits[0]).pos, 59);
    EXPECT_EQ(std::get<ProgressPos>(mail.edits[1]).pos, 499);
}

TEST(WorkerMailbox, TheFrameDoneLastGoesWithTheNextRoundAndWakesNothing)
{
    WakeCounter wakes;
    WorkerMailbox mailbox(wakes.Wake());
    EXPECT_FALSE(mailbox.TakeAll().frameDone);
    // Only the latest index is kept (11 replaces 10), and neither call wakes. The value reaches
    // the window only with the round woken by the Post of ProgressPos{0}.
    mailbox.SetFrameDone(10);
    mailbox.SetFrameDone(11);
    EXPECT_EQ(wakes.Count(), 0);
    mailbox.Post(ProgressPos{0});
    const WorkerMail mail = mailbox.TakeAll();
    EXPECT_EQ(mail.frameDone, 11u);
    EXPECT_FALSE(mailbox.TakeAll().frameDone);
}

TEST(WorkerMailbox, OffersAPictureOnlyOnceTheLastCameBackAndItsIntervalPassed)
{
    WakeCounter wakes;
    WorkerMailbox mailbox(wakes.Wake());
    // Although the interval is an hour, the run's first request is granted at once.
    std::optional<std::vector<uint8_t>> rows = mailbox.PictureBuffer(1h);
    ASSERT_TRUE(rows) << "the run's first picture waits for nothing";
    rows->assign(300, 7);
    // Kept to check at the end that the returned buffer reuses the same allocation.
    const uint8_t* memory = rows->data();
    mailbox.Post(FramePicture{3, std::move(*rows)});
    EXPECT_EQ(wakes.Count(), 1);
    EXPECT_FALSE(mailbox.PictureBuffer(0s)) << "the last picture is on its way";

    WorkerMail mail = mailbox.TakeAll();
    ASSERT_EQ(mail.edits.size(), 1u);
    FramePicture& picture = std::get<FramePicture>(mail.edits[0]);
    EXPECT_EQ(picture.frame, 3u);
    EXPECT_EQ(picture.rows, std::vector<uint8_t>(300, 7));
    EXPECT_FALSE(mailbox.PictureBuffer(0s)) << "not presented yet";
    // Returning the buffer is not enough by itself: with a 1h interval and a picture posted
    // moments ago, the next request is still refused.
    mailbox.ReturnPictureBuffer(std::move(picture.rows));
    EXPECT_FALSE(mailbox.PictureBuffer(1h)) << "one was posted a moment ago";
    rows = mailbox.PictureBuffer(0s);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->data(), memory) << "the buffer's memory is reused";

    // A picture still waiting is dropped before the last frame; a new run starts afresh.
    mailbox.Post(FramePicture{4, std::move(*rows)});
    mailbox.Post(ProgressPos{20});
    // The pending FramePicture is removed and the ProgressPos stays. After this, no buffer is
    // offered, even with the picture gone, until StartRun begins a new run.
    mailbox.DropPictures();
    mail = mailbox.TakeAll();
    ASSERT_EQ(mail.edits.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ProgressPos>(mail.edits[0]));
    EXPECT_FALSE(mailbox.PictureBuffer(1h));
    mailbox.StartRun();
    EXPECT_TRUE(mailbox.PictureBuffer(1h));
}

TEST(WorkerMailbox, AWaitedCallReturnsOnceTheWindowRanIt)
{
    WakeCounter wakes;
    WorkerMailbox mailbox(wakes.Wake());
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    // The worker blocks inside PostAndWait, and this thread waits for the first wake-up so the
    // call is surely queued before TakeAll.
    std::thread worker([&] {
        mailbox.PostAndWait([&] { ran = true; });
        returned = true;
    });
    wakes.WaitFor(1);
    WorkerMail mail = mailbox.TakeAll();
    ASSERT_EQ(mail.edits.size(), 1u);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(returned);
    // Running the call here, on the window's side, is what releases the worker. The join makes
    // sure the write to returned is visible before it is checked.
    std::get<WaitedCall>(mail.edits[0]).run();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(returned);
}

}  // namespace
