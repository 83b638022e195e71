// What the window asks its frame fetcher for, and what it gets back.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "stills/still_format.h"

struct FrameRequest {
    enum class Kind {
        Show,  // the slider, and opening a file
        Step,  // "," and "."
        Save,  // Save Just This Frame: fetched whole and written
    };
    Kind kind = Kind::Show;
    uint32_t frame = 0;
    // Save: the rate checked before writing, where the still goes (a file name, or a folder
    // for the timecode name), and the format it is written in.
    double fps = 0.0;
    std::string fileName;
    std::string directory;
    stills::StillSettings still;
    std::string source;  // the video file's path, which a still with its provenance names
    // The caller's count of frames put on show when it asked (given back with the result).
    uint64_t shownBefore = 0;
};

struct FetchedFrame {
    enum class Outcome {
        Shown,        // `picture` is frame `frame`'s
        Unreadable,   // the frame cannot be produced
        RateRefused,  // a save whose rate cannot name frames: nothing written, nothing drawn
        Written,      // a save written under `fileName`
        WriteFailed,  // a save that could not be written under `fileName`
    };
    Outcome outcome = Outcome::Shown;
    FrameRequest::Kind kind = FrameRequest::Kind::Show;
    uint32_t frame = 0;
    bool requested = true;  // the frame asked for; false for one decoded on the way to it
    QImage picture;         // at the preview box's size; null when none could be made
    std::string fileName;
    uint64_t shownBefore = 0;  // the request's
    // Unreadable, WriteFailed: the decoder's reason or what went wrong on the way, for a
    // debug log; WriteFailed: errno of the failed write (0: the system gave no reason).
    std::string detail;
    int error = 0;
};
