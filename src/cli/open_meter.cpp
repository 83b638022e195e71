/*
 * Draws the progress of a pass over a file on standard error, throttled to the pace of the chosen
 * style. m_lastShown starts at construction, so the first line appears only after one pace has
 * passed. m_shownAny records that a line was drawn, so the destructor erases an in-place line only
 * when there is one.
 */
#include "open_meter.h"

#include <cstdio>
#include <utility>

OpenMeter::OpenMeter(ProgressMeter::Style style, std::string file)
    : m_style(style), m_file(std::move(file)), m_lastShown(std::chrono::steady_clock::now())
{
}

OpenMeter::~OpenMeter()
{
    if (m_style == ProgressMeter::Style::kInPlace && m_shownAny) {
        // \r goes back to the start of the line and ESC [K erases to its end.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

std::string OpenMeter::Describe(const std::string& file, int64_t done, int64_t total)
{
    // Multiplying before dividing keeps whole percents: 450 of 1000 bytes gives 45; a total of 0
    // or less shows 0%.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    return "scanning '" + file + "': " + std::to_string(percent) + "%";
}

void OpenMeter::Update(int64_t done, int64_t total)
{
    if (m_style == ProgressMeter::Style::kNone)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastShown < ProgressMeter::Pace(m_style))
        return;
    m_lastShown = now;
    const std::string text = Describe(m_file, done, total);
    if (m_style == ProgressMeter::Style::kInPlace)
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    m_shownAny = true;
}
