#include "dialog_harness.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "stills/write_tiff.h"
#include "support/still_write_seam.h"
#include "support/avi_writer.h"

namespace dlgtest {

WriteGate::WriteGate()
{
    SetTiffWriteHook([this](int fd, const void* data, size_t size) -> long {
        {
            std::unique_lock lock(m_mutex);
            if (m_armed && !m_released) {
                m_armed = false;
                m_held = true;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return m_released; });
                m_held = false;
            }
        }
        return static_cast<long>(::write(fd, data, size));
    });
}

WriteGate::~WriteGate()
{
    Release();
    SetTiffWriteHook({});
}

void WriteGate::Arm()
{
    std::lock_guard lock(m_mutex);
    m_armed = true;
    m_released = false;
}

bool WriteGate::Held()
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool WriteGate::WaitHeld(int ms) { return WaitUntil([this] { return Held(); }, ms); }

void WriteGate::Release()
{
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
}

PassGate::PassGate(CConverterDlg& dlg, double fraction, bool ignoresCancel)
    : m_dlg(&dlg), m_state(std::make_shared<State>())
{
    m_state->fraction = fraction;
    m_state->ignoresCancel = ignoresCancel;
    dlg.SetOpenPassObserver([state = m_state](const std::string& path, int64_t done, int64_t total,
                                              const std::atomic<bool>& cancelled) {
        state->Hold(path, done, total, cancelled);
    });
}

PassGate::~PassGate()
{
    Release();
    if (m_dlg)
        m_dlg->SetOpenPassObserver({});
}

void PassGate::State::Hold(const std::string& path, int64_t done, int64_t total, const std::atomic<bool>& cancelled)
{
    std::unique_lock lock(mutex);
    if (released || double(done) < fraction * double(total))
        return;
    held = true;
    heldPath = path;
    // The flag is read as a pass reads it, between its steps.
    while (!released && (ignoresCancel || !cancelled))
        cv.wait_for(lock, std::chrono::milliseconds(1));
    held = false;
}

bool PassGate::Held()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

std::string PassGate::HeldPath()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->heldPath;
}

bool PassGate::WaitHeld(int ms) { return WaitUntil([this] { return Held(); }, ms); }

void PassGate::Release()
{
    std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->cv.notify_all();
}

std::string VideoOfSize(uint32_t w, uint32_t h)
{
    avi_writer::VideoStream v;
    v.width = w;
    v.height = h;
    const std::string rows = avi_writer::PackRows(
        v, [](uint32_t x, uint32_t y) { return ((x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0x40; });
    const std::string path =
        fixtures::ScratchDir() + "/frame_" + std::to_string(w) + "x" + std::to_string(h) + ".avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(v, {{rows}})));
    return path;
}

namespace {

// The lines of the one LogCapture alive, and the handler that was there before it.
std::mutex g_logMutex;
bool g_capturing = false;
std::vector<std::string> g_logLines;
QtMessageHandler g_previousHandler = nullptr;

void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard lock(g_logMutex);
    if (g_capturing)
        g_logLines.push_back(text.toStdString());
}

}  // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard lock(g_logMutex);
        g_logLines.clear();
        g_capturing = true;
    }
    g_previousHandler = qInstallMessageHandler(CaptureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
    std::lock_guard lock(g_logMutex);
    g_capturing = false;
    g_logLines.clear();
}

std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard lock(g_logMutex);
    return g_logLines;
}

std::string LogCapture::Text()
{
    std::string text;
    for (const std::string& line : Lines())
        text += line + "\n";
    return text;
}

bool LogCapture::Has(const std::string& text)
{
    const std::vector<std::string> lines = Lines();
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dlgtest
