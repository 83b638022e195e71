// Writing a fetched frame as a still, for every path that writes one (the window's save, a
// batch of either program): the rate check, the name, and the writer for the layout the rows
// are in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/lavf/frame_clock.h"
#include "pixels/frame_layout.h"
#include "stills/still_format.h"
#include "stills/still_image.h"

enum class StillOutcome {
    RateRefused,  // the rate cannot name frames (below 1, not a number, too large): no file
    Written,
    WriteFailed,
};

struct FrameStill {
    StillOutcome outcome = StillOutcome::RateRefused;
    std::string name;  // the file's name, when one was made
    int error = 0;     // WriteFailed: errno of the failed write (0: the system gave no reason)
};

// The frame's timecode name in `directory`: by `clocks` (a variable-rate stream's, one a frame)
// when given, else by `fps` (MakeFrameFileName: the caller makes sure IsNamingRate(fps) holds).
std::string TimecodeStillName(const std::string& directory, uint32_t frame, double fps,
                              const std::vector<media::lavf::FrameClock>* clocks);

// `name`, a timecode name (ending ".tif"), with the extension of the format of `still`.
std::string WithStillExtension(std::string name, const stills::StillSettings& still);

// The still's name: `fileName` when it is given, else the timecode name. A rate below 1 (or not
// a number) refuses both; a rate that cannot name frames refuses the timecode name, except for
// a variable-rate stream's frames, which `clocks` names. Nothing when refused.
std::optional<std::string> FrameStillName(const char* directory, const char* fileName, uint32_t frame, double fps,
                                          const std::vector<media::lavf::FrameClock>* clocks = nullptr);

// True when stills in `still` go to the file as the rows are, with nothing to encode first
// (the uncompressed TIFF without text or a colour description): the writer streams them from
// the frame's rows.
bool WrittenAsRows(const stills::StillSettings& still);

// Encodes `rows` (width x height, in `layout`) in the format of `still` into `out`, with
// `text` in it when given, on up to `threads` threads where the format can share one still
// out; false with `error` set when it cannot.
bool EncodeStillRows(uint32_t width, uint32_t height, const uint8_t* rows, pixels::FrameLayout layout,
                     const stills::StillSettings& still, const stills::StillText* text,
                     std::vector<uint8_t>& out, std::string& error, int threads = 1);

// Writes `rows` (width x height, in `layout`) as the still `name` in the format of `still`,
// with `text` in it when given (one still alone: its encoding may use every core); false when it failed (errno then says why, when the system
// gave a reason; an encoder's failure leaves errno 0 and its reason in `error`, when given).
bool WriteStillRows(const std::string& name, uint32_t width, uint32_t height,
                    const uint8_t* rows, pixels::FrameLayout layout, const stills::StillSettings& still = {},
                    const stills::StillText* text = nullptr, std::string* error = nullptr);

// Both: names frame `frame` and writes it.
FrameStill WriteFrameStill(const char* directory, const char* fileName, uint32_t frame,
                           double fps, uint32_t width, uint32_t height, const uint8_t* rows,
                           pixels::FrameLayout layout, const stills::StillSettings& still = {},
                           const stills::StillText* text = nullptr);
