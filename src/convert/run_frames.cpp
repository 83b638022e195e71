#include "convert/run_frames.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "convert/batch_runner.h"
#include "media/analysis/cut_detector.h"
#include "media/analysis/sharpest_frames.h"
#include "media/analysis/stretches.h"
#include "media/analysis/thresholds.h"
#include "media/frame_source.h"

void ChooseRunFrames(const RunFrames& frames, BatchJob& job)
{
    using namespace media::analysis;
    job.step = 1;
    job.keyframes = false;
    job.listed.reset();
    job.selector = nullptr;
    const uint32_t n = frames.n ? frames.n : 1;
    switch (frames.which) {
    case WhichFrames::Every:
        break;
    case WhichFrames::EveryNth:
        job.step = n;
        break;
    case WhichFrames::Keyframes:
        job.keyframes = true;
        break;
    case WhichFrames::Shots:
        job.selector = [] { return std::make_unique<CutDetector>(kSceneThresholdDefault); };
        break;
    case WhichFrames::Sharpest: {
        const Stretches stretches = Stretches::OfFrames(n);
        job.selector = [stretches] { return std::make_unique<SharpestFrames>(stretches); };
        break;
    }
    }
}

bool ListKeyframes(BatchJob& job)
{
    if (job.first > job.last) {
        job.listed.emplace();
        return true;
    }
    std::optional<std::vector<uint32_t>> keyframes = job.frames->IndexKeyframes(job.first, job.last);
    if (!keyframes)
        return false;
    job.listed = std::move(*keyframes);
    return true;
}
