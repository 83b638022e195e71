// The pass an open makes over a file (an MP4's or Matroska file's packets, the chunks of an AVI
// file without a trustworthy index), on standard error as a conversion's progress is shown:
// "scanning 'clip.mkv': 45%", on a terminal one line updated in place (and cleared when the
// pass ends), as plain lines with --progress, nothing with --quiet. A pass shorter than the
// style's pace shows nothing.
#pragma once

#include "progress_meter.h"

#include <chrono>
#include <cstdint>
#include <string>

class OpenMeter {
public:
    OpenMeter(ProgressMeter::Style style, std::string file);
    ~OpenMeter();  // clears an in-place line
    OpenMeter(const OpenMeter&) = delete;
    OpenMeter& operator=(const OpenMeter&) = delete;

    // The pass has come `done` bytes of `total`.
    void Update(int64_t done, int64_t total);

    // "scanning 'clip.mkv': 45%"
    static std::string Describe(const std::string& file, int64_t done, int64_t total);

private:
    ProgressMeter::Style m_style;
    std::string m_file;
    std::chrono::steady_clock::time_point m_lastShown;
    bool m_shownAny = false;
};
