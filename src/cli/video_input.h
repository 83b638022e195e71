// The video side of a command: the first video stream of a file, its facts as the dialog
// program computes them, and a decoder for it.
#pragma once

#include "media/frame_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct StreamFacts {
    uint32_t width = 0;   // frame rectangle right - left
    uint32_t height = 0;  // frame rectangle bottom - top
    uint32_t frames = 0;  // length of the stream in frames
    const char* framesSource = "header";  // where that count comes from: header, index, movi
    uint32_t rate = 0;
    uint32_t scale = 0;
    double fps = 0.0;     // rate / scale in double precision (the average of a variable rate)
    // A variable-rate stream (MP4, Matroska): its frames are named by `clocks` and its times by
    // `ticks` (each frame's from the first, in tickNum / tickDen seconds).
    bool variableRate = false;
    const std::vector<media::FrameClock>* clocks = nullptr;
    const std::vector<int64_t>* ticks = nullptr;
    int tickNum = 0, tickDen = 1;
};

StreamFacts FactsOf(const media::AviStream& stream);

// "%g" of the rate.
std::string FormatFps(double fps);

struct VideoInput {
    std::unique_ptr<media::AviStream> stream;
    std::unique_ptr<media::AviFrameSource> frames;  // null until OpenDecoder
    StreamFacts facts;
};

// Opens the stream; on failure prints the one-line message and returns false.
bool OpenVideo(const std::string& path, VideoInput& input);
// Opens the decoder of an open stream, for `use`; on failure prints the message and returns
// false.
bool OpenDecoder(const std::string& path, VideoInput& input,
                 media::FrameSourceUse use = media::FrameSourceUse::Fetches);

// Sets the picture options on the open decoder and checks that the still they make fits a
// TIFF file. Returns kExitOk, or the exit status after printing why not: a stream that cannot
// serve them (no aspect ratio for --square-pixels) is a usage error.
int ApplyPictureOptions(const std::string& path, const media::PictureOptions& options, VideoInput& input);

// What the picture options do to this stream, for the summary: "; " before each note.
std::string PictureNotesText(const media::AviFrameSource& frames);
