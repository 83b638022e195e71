// The video side of a command: the first video stream of a file (its facts, as the dialog
// program shows them), and a decoder for it.
#pragma once

#include "media/frame_source.h"
#include "progress_meter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// "%g" of the rate.
std::string FormatFps(double fps);

struct VideoInput {
    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> frames;  // null until OpenDecoder
};

// Opens the stream, showing a pass over the file in `style` (open_meter.h); an interrupt
// (InstallInterruptHandlers, installed before) ends the pass. Returns kExitOk, or the exit
// status after printing the one-line message: kExitFailure when the file cannot be opened,
// 128 + the signal when it was interrupted.
int OpenVideo(const std::string& path, VideoInput& input, ProgressMeter::Style style, bool indexCache = true);
// Called at each report of an open's pass, after it was shown (tests interrupt an open
// there). Set it while no open runs.
void SetOpenPassHook(std::function<void(int64_t done, int64_t total)> hook);
// Opens the decoder of an open stream, for `use`, its pictures shown as `hdr` asks; on failure
// prints the message and returns false.
bool OpenDecoder(const std::string& path, VideoInput& input, media::FrameSourceUse use = media::FrameSourceUse::Fetches,
                 media::HdrMode hdr = media::HdrMode::Sdr);

// Sets the picture options on the open decoder and checks that the still they make fits a
// TIFF file. Returns kExitOk, or the exit status after printing why not: a stream that cannot
// serve them (no aspect ratio for --square-pixels) is a usage error.
int ApplyPictureOptions(const std::string& path, const media::PictureOptions& options, VideoInput& input);

// What the picture options do to this stream, for the summary: "; " before each note.
std::string PictureNotesText(const media::FrameSource& frames);
