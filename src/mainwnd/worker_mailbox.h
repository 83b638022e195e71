// The conversion worker's hand-over to the window: everything the worker has for the window
// goes through here, under the mailbox's own mutex, and the window applies it on its own
// thread. Plain C++; the window says how it is woken.
//
// The worker posts edits; the first edit after the window last took its mail wakes the window
// (one wake-up for all the edits of a round), and the window takes them all at once and
// applies them in the order they were posted. Besides the edits the mailbox holds the index of
// the frame the worker finished last, which the window takes with them.
//
// Pictures: the worker offers a frame's rows only when the window has presented the one before
// (and handed its buffer back for reuse) and not more often than the interval it asks for, so
// that a batch never waits for the screen.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace workermail {

// A position for the progress control; every one is applied, in order.
struct ProgressPos {
    int pos = 0;
};
// The clamped end, for the end box.
struct EndFrameText {
    std::string text;
};
// A frame to put on show: frame `frame`'s R,G,B rows (top row first, no padding).
struct FramePicture {
    uint32_t frame = 0;
    std::vector<uint8_t> rows;
};
// A call the worker waits for (a message box, the run's last frame).
struct WaitedCall {
    std::function<void()> run;
};
// The worker has ended its run.
struct RunEnded {};

}  // namespace workermail

using WorkerEdit = std::variant<workermail::ProgressPos, workermail::EndFrameText,
                                workermail::FramePicture, workermail::WaitedCall,
                                workermail::RunEnded>;

// What the window takes in one round.
struct WorkerMail {
    std::vector<WorkerEdit> edits;     // in the order posted
    std::optional<uint32_t> frameDone;  // the frame finished last, when one was since the last take
};

class WorkerMailbox {
public:
    // `wake` is called on the worker's thread, without the mailbox's mutex held, to have the
    // window call TakeAll on its own thread.
    explicit WorkerMailbox(std::function<void()> wake);
    WorkerMailbox(const WorkerMailbox&) = delete;
    WorkerMailbox& operator=(const WorkerMailbox&) = delete;

    // --- the worker ---

    // Adds `edit`, and wakes the window unless a wake-up is already on its way or, with
    // `notBefore`, unless the last one was queued less than that long ago (the edit then goes
    // with the next). A picture counts as on its way to the screen until its buffer comes back.
    void Post(WorkerEdit edit, std::chrono::milliseconds notBefore = std::chrono::milliseconds{0});
    // Posts `call`, wakes the window, and returns once the window has run it.
    void PostAndWait(std::function<void()> call);
    // Frame `frame` is finished: the window's frame index, taken with the next round (this
    // wakes nothing).
    void SetFrameDone(uint32_t frame);
    // A buffer for a picture, or nothing when the window has not presented the last picture
    // yet or the last was posted less than `interval` ago. It holds the rows of an earlier
    // picture (or nothing), to be overwritten: its memory is reused.
    std::optional<std::vector<uint8_t>> PictureBuffer(std::chrono::steady_clock::duration interval);
    // Drops a picture that waits to be taken (the run's last frame follows in a call).
    void DropPictures();

    // --- the window ---

    // Everything posted since the last take.
    WorkerMail TakeAll();
    // After a picture was presented: its buffer, for the worker's next picture.
    void ReturnPictureBuffer(std::vector<uint8_t> rows);
    // Before a run starts: no picture of an earlier run waits or counts as on its way, and the
    // new run's first frame may go to the screen at once.
    void StartRun();

private:
    using Clock = std::chrono::steady_clock;

    // Called with m_mutex held: whether a wake-up must be queued now (and then it counts as
    // queued).
    bool NeedsWake(std::chrono::milliseconds notBefore);
    void DropPicturesLocked();

    const std::function<void()> m_wake;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_callDone;
    std::vector<WorkerEdit> m_edits;
    std::optional<uint32_t> m_frameDone;
    bool m_wakePosted = false;      // a wake-up is queued and the window has not taken yet
    std::optional<Clock::time_point> m_lastWake;  // when the last wake-up was queued
    bool m_picturePending = false;  // a picture is posted and its buffer not back yet
    // When this run's last picture was posted (the worker's rate limit).
    std::optional<Clock::time_point> m_lastPicture;
    std::vector<uint8_t> m_spare;   // the buffer of a presented picture, for the next
};
