// The conversion worker's thread, apart from any window: it runs the batch (RunBatch) and
// reports through ConversionHost, which the main dialog implements.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "convert/batch_runner.h"

// The window's side of a run. Of BatchReport the host implements what a frame or a failure
// means to the user (FrameDone, FetchFailed, RateRefused, WriteFailed, NamesClash); Continue is the
// worker's own: the stop flag, then the progress position of the frame (the frame in hand, or
// while a selector looks at the pictures the frame it analysed last).
class ConversionHost : public BatchReport {
public:
    // The conversion flags; both are set and read from either thread.
    virtual std::atomic<bool>& ConvertingFlag() = 0;
    virtual std::atomic<bool>& StopRequestedFlag() = 0;

    // The texts of the two range boxes, as read when Start was pressed.
    virtual std::string StartFrameText() = 0;
    virtual std::string EndFrameText() = 0;
    // Frames in the open stream; never 0 while a worker runs.
    virtual uint32_t FrameCount() = 0;
    // The open stream, the output folder and which frames (the step, keyframes or a selector:
    // ChooseRunFrames); the worker fills in the range, and for keyframes their list.
    virtual BatchJob Batch() = 0;
    // A run of keyframes on a file whose index tells none: nothing is written. Called on the
    // worker before the end sequence; returns once the user was told.
    virtual void NoKeyframeIndex() = 0;

    // Hands the progress position to the progress control (the host does not wait for it).
    virtual void SendProgressPos(int pos) = 0;
    // The same for the position of each frame as it starts, which a fast batch sends hundreds
    // of times a second: the host may deliver it with the next position or call (in order).
    virtual void SendFrameProgressPos(int pos) { SendProgressPos(pos); }
    // Rewrites the end box after the end was clamped.
    virtual void SetEndFrameText(const std::string& text) = 0;
    // Called once after the last frame of a run that fetched one (`rgb` as in FrameDone),
    // before the end sequence: puts that frame on show and returns once it is there.
    virtual void ShowLastFrame(uint32_t /*frame*/, const uint8_t* /*rgb*/) {}
    virtual void Beep(unsigned frequency, unsigned milliseconds) = 0;
    // Called last, after both flags were cleared.
    virtual void ConversionFinished() = 0;

    bool Continue(uint32_t frame) final;
};

// The worker's thread function. `param` is the ConversionHost. Returns 0.
//
// Reads the range from the two texts, sends pos(start), clamps the end to the last frame
// (rewriting the end box when it did), converts the frames of start..end that the job chooses
// (every frame, every Nth, the keyframes of the index, or what a selector chooses) in order
// while no stop is requested and every frame is written, then runs the end sequence: position
// 499, the four beeps, position 0, both flags cleared, ConversionFinished. With a frame count
// of 0 nothing is converted and no position is computed from the count; a job of keyframes on a
// file without an index of them converts nothing (NoKeyframeIndex) and ends the same way.
unsigned ConversionThreadProc(void* param);

// Starts the worker's thread: ConversionThreadProc on `host`. Throws std::system_error, as
// std::thread does, when the system gives no thread.
std::thread StartConversionThread(ConversionHost& host);

// What the window starts the worker's thread with: StartConversionThread, or one of a test's
// that fails as a system out of threads does.
using ConversionThreadStarter = std::function<std::thread(ConversionHost&)>;
