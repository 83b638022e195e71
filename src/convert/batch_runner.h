// One batch of stills: frames first..last (or every step-th of them, or a list of frames) of an
// open stream, each
// fetched as its still (the frame source's still size and layout: 8 or 16 bits a sample), named
// after its timecode, written under a temporary name and renamed, in order.
// Plain C++: the dialog's conversion worker and stillcutter-cli run this one loop, and each
// says what a frame or a failure means to its user through a BatchReport of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/decode/frame_run.h"
#include "media/decode/frame_choice.h"
#include "media/lavf/frame_clock.h"
#include "stills/still_format.h"
#include "stills/still_image.h"

#include "pixels/frame_image.h"

namespace media {
class FrameSource;
namespace analysis {
class FrameSelector;
}
}
class StillNamer;

// A still under its final name, as the run reports it in frame order right after its rename.
struct CompletedStill {
    uint32_t frame = 0;
    std::string name;
    uint64_t bytes = 0;
    pixels::PictureMarks marks;  // what the decoder said of the frame's picture
    bool kept = false;           // there already (keepComplete), not written by this run
    // Why a selector chose the frame and its measures (BatchJob::selector); null otherwise.
    const media::decode::FrameChoice* choice = nullptr;
};

struct BatchJob {
    media::FrameSource* frames = nullptr;  // the open stream's frame source
    std::string directory;                    // where the stills go
    double fps = 0.0;                         // the rate that names them
    // A variable-rate stream's clocks, one a frame, which name its frames instead; null for a
    // constant-rate stream.
    const std::vector<media::lavf::FrameClock>* clocks = nullptr;
    uint32_t first = 0;
    uint32_t last = 0;  // at most the stream's last frame; a run with first > last is empty
    uint32_t step = 1;  // every step-th frame: first, first + step, ... up to last (1 or more)
    // Instead of first ... last every step-th: the frames of a list, written in ascending order,
    // each once (the run sorts them), each at most the stream's last frame.
    std::optional<std::vector<uint32_t>> listed;
    // The frames of `listed` are the keyframes of first ... last (FrameSource::IndexKeyframes),
    // each decoded from its keyframe's packet alone; one whose picture the decoder does not
    // confirm as a keyframe is not written (BatchOutcome::refused).
    bool keyframes = false;
    // Instead: the frames of the run (first ... last every step-th, or `listed`) that the
    // selector this makes chooses (shots, the sharpest of stretches, no near-duplicates): every
    // frame of the run is decoded and offered to it, the chosen ones written. How many is known
    // only at the end.
    std::function<std::unique_ptr<media::analysis::FrameSelector>()> selector;
    // A frame whose complete still is already there under its name keeps it (not rewritten).
    bool keepComplete = false;
    // The format the stills are written in, and how. Their colour description is the frame
    // source's (a kept HDR stream's, StillColourOf), whatever `still.colour` says.
    stills::StillSettings still;
    // With still.provenance: the text written into frame `frame`'s still `name`.
    std::function<stills::StillText(uint32_t frame, const std::string& name)> provenance;
    // Threads that encode stills of formats that need it (0: one a core).
    unsigned encodingThreads = 0;
    // Names the stills when given (a name pattern), instead of directory, fps and clocks.
    const StillNamer* namer = nullptr;
    // Called in frame order right after each still took its name (or was kept): the same
    // serial step, so that what it records lists complete stills only. False ends the run
    // there (BatchEnd::RecordFailed).
    std::function<bool(const CompletedStill&)> completed;
};

enum class StillResult {
    Written,
    Kept,        // a complete still was there already (keepComplete)
    NotWritten,  // the write failed: WriteFailed was called, the run ends after this frame
};

class BatchReport {
public:
    virtual ~BatchReport() = default;

    // Before frame `frame` is fetched: false ends the run there (stopped). While a selector
    // analyses frames it has not chosen (BatchJob::selector), also asked a few times a second
    // with the frame it analysed last.
    virtual bool Continue(uint32_t frame) = 0;
    // After frame `frame` was fetched and its still handled. `rgb` holds the frame's rows as
    // the still holds them (R,G,B, top row first, no padding, in the source's StillLayout())
    // until the next fetch.
    virtual void FrameDone(uint32_t frame, const uint8_t* rgb, StillResult result) = 0;

    // The run ends on each of these.
    // Frame `frame` could not be fetched; `detail` is the decoder's reason, for a log.
    virtual void FetchFailed(uint32_t frame, const std::string& detail) = 0;
    // The rate cannot name frames: nothing is written (checked after the frame was fetched).
    virtual void RateRefused(uint32_t frame) = 0;
    // The still `name` of frame `frame` could not be written; `error` is errno (0: no reason).
    // FrameDone (NotWritten) follows.
    virtual void WriteFailed(uint32_t frame, const std::string& name, int error) = 0;
    // The job's name pattern would give frame `frame` the name of frame `earlier` (or, where
    // the two are one, no name at all): nothing is written. Checked before the first frame.
    virtual void NamesClash(uint32_t earlier, uint32_t frame) = 0;
};

enum class BatchEnd { Completed, Stopped, FetchFailed, RateRefused, WriteFailed, RecordFailed, NamesClash };

struct BatchOutcome {
    BatchEnd end = BatchEnd::Completed;
    uint64_t written = 0;
    uint64_t kept = 0;
    uint64_t refused = 0;  // keyframes of the index the decoder did not confirm: not written
    // The frame fetched last and its rows (valid until the source's next fetch, or as long as
    // lastImage when that holds them); null rows when that fetch failed or none was made.
    uint32_t lastFrame = 0;
    const uint8_t* lastRgb = nullptr;
    std::unique_ptr<pixels::FrameImage> lastImage;
};

// The frames the job writes, in order.
media::decode::FrameRun FramesOf(const BatchJob& job);

// Runs the job: tells the source the run ahead (it decodes ahead on threads of its own), then
// for each frame in order: Continue, fetch, name, write (or keep), FrameDone. Stills that must
// be encoded first are encoded on threads of their own, a bounded number in hand at once,
// while the frames after them are fetched; each is then written, renamed and reported in
// frame order (FrameDone's rows are its own copy then). A stop, or a frame that cannot be
// fetched or named, ends the run after the stills in hand are finished.
BatchOutcome RunBatch(const BatchJob& job, BatchReport& report);
