// Which frames of the range a conversion writes, as the window offers the choice: every frame,
// every Nth, the keyframes, the first frame of each shot, or the sharpest of every N frames.
// Each is the batch of the command line's matching option over the same range (--every N,
// --keyframes, --scenes with its default threshold, --sharpest N), so both programs write the
// same stills.
#pragma once

#include <cstdint>

struct BatchJob;

// The order is stored in the user's settings: entries are only ever added at the end.
enum class WhichFrames {
    Every = 0,     // every frame of the range
    EveryNth = 1,  // the range's first frame and every Nth after it
    Keyframes = 2, // the keyframes of the range by the file's index, as the decoder confirms them
    Shots = 3,     // the range's first frame and the first frame of each shot after it
    Sharpest = 4,  // of each N frames from the range's first on, the least blurred
};
inline constexpr int kWhichFramesCount = 5;

struct RunFrames {
    WhichFrames which = WhichFrames::Every;
    uint32_t n = 1;  // N of EveryNth and Sharpest (1 or more); kept, unused, for the others

    // Whether N counts for `which`.
    static bool UsesN(WhichFrames which) { return which == WhichFrames::EveryNth || which == WhichFrames::Sharpest; }

    bool operator==(const RunFrames&) const = default;
};

// Sets what of `job` says which frames are written: the step, the keyframes flag or the
// selector; the range and, for keyframes, the list (ListKeyframes) are set apart.
void ChooseRunFrames(const RunFrames& frames, BatchJob& job);

// For a job of keyframes whose range is set: its list, the keyframes of first ... last by the
// index of the job's frame source (none for an empty range). False when the file has no index
// that tells its keyframes; the job is then left as it was.
bool ListKeyframes(BatchJob& job);
