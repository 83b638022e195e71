#include "convert/batch_runner.h"

#include <cerrno>
#include <optional>

#include "convert/frame_still.h"
#include "media/frame_source.h"
#include "stills/still_file.h"
#include "stills/write_tiff.h"

BatchOutcome RunBatch(const BatchJob& job, BatchReport& report)
{
    BatchOutcome outcome;
    if (job.first > job.last || job.step == 0)
        return outcome;
    const pixels::FrameLayout layout = job.frames->StillLayout();
    const uint32_t width = job.frames->StillWidth(), height = job.frames->StillHeight();
    job.frames->ReadAhead(job.first, job.last, layout, job.step);
    const uint64_t stillSize = TiffFileSize(width, height, pixels::SampleBits(layout));

    for (uint64_t frame = job.first; frame <= job.last; frame += job.step) {
        const auto i = static_cast<uint32_t>(frame);
        if (!report.Continue(i)) {
            outcome.end = BatchEnd::Stopped;
            break;
        }
        outcome.lastFrame = i;
        outcome.lastRgb = job.frames->GetStill(i);
        if (!outcome.lastRgb) {
            outcome.end = BatchEnd::FetchFailed;
            report.FetchFailed(i, job.frames->LastError());
            break;
        }
        const std::optional<std::string> name =
            FrameStillName(job.directory.c_str(), nullptr, i, job.fps, job.clocks);
        if (!name) {
            outcome.end = BatchEnd::RateRefused;
            report.RateRefused(i);
            break;
        }
        if (job.keepComplete && stills::IsCompleteFile(name->c_str(), stillSize)) {
            ++outcome.kept;
            report.FrameDone(i, outcome.lastRgb, StillResult::Kept);
            continue;
        }
        errno = 0;
        if (!WriteStillRows(*name, width, height, outcome.lastRgb, layout)) {
            outcome.end = BatchEnd::WriteFailed;
            report.WriteFailed(i, *name, errno);
            report.FrameDone(i, outcome.lastRgb, StillResult::NotWritten);
            break;
        }
        ++outcome.written;
        report.FrameDone(i, outcome.lastRgb, StillResult::Written);
    }
    return outcome;
}
