#include "convert/conversion_thread.h"

#include <cstdio>

#include "convert/frame_range.h"
#include "convert/run_frames.h"

namespace {

// The end-of-run signal: four short rising tones.
constexpr unsigned kEndBeeps[] = {440, 480, 520, 540};
constexpr unsigned kEndBeepMilliseconds = 10;

std::string FormatFrameNumber(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

bool ConversionHost::Continue(uint32_t frame)
{
    if (StopRequestedFlag().load())
        return false;
    SendFrameProgressPos(ProgressPosition(frame, FrameCount()));
    return true;
}

unsigned ConversionThreadProc(void* param)
{
    ConversionHost& host = *static_cast<ConversionHost*>(param);
    host.ConvertingFlag().store(true);

    const uint32_t start = ParseFrameNumber(host.StartFrameText());
    uint32_t end = ParseFrameNumber(host.EndFrameText());
    const uint32_t count = host.FrameCount();

    // A stream without frames has no last frame and no progress scale: nothing to convert.
    if (count != 0) {
        host.SendProgressPos(ProgressPosition(start, count));
        if (ClampEndFrame(end, count))
            host.SetEndFrameText(FormatFrameNumber(end));
        BatchJob job = host.Batch();
        job.first = start;
        job.last = end;
        if (job.keyframes && !job.listed && !ListKeyframes(job)) {
            host.NoKeyframeIndex();
        } else {
            const BatchOutcome outcome = RunBatch(job, host);
            if (outcome.lastRgb)
                host.ShowLastFrame(outcome.lastFrame, outcome.lastRgb);
        }
    }

    host.SendProgressPos(PROGRESS_MAX);
    for (unsigned frequency : kEndBeeps)
        host.Beep(frequency, kEndBeepMilliseconds);
    host.SendProgressPos(0);

    host.ConvertingFlag().store(false);
    host.StopRequestedFlag().store(false);
    host.ConversionFinished();
    return 0;
}

std::thread StartConversionThread(ConversionHost& host)
{
    return std::thread(ConversionThreadProc, static_cast<void*>(&host));
}
