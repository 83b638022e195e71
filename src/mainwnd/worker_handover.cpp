// The conversion worker's side of the dialog: the batch it runs, and everything it hands to
// the window.
//
// The worker never touches a widget. What it has for the window (progress positions, the
// corrected end, the newest frame, a call it waits for such as a message box, the end of its
// run) goes into the mailbox under m_mailboxMutex, and one queued call, TakeWorkerMail, has
// the user-interface thread apply it; while that call is on its way the worker only adds to
// the mailbox. The worker's waits use the mailbox's own mutex and condition variable, so the
// hand-over of every piece of data is ordered by the program's own synchronisation.
//
// Frames: the worker copies a frame for the window only when the window has presented the one
// before, and not more often than the screen needs, so that a batch never waits for the
// screen; the window always presents the newest, and the run's last frame is put on show
// before the run ends.
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <new>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/frame_index_text.h"
#include "mainwnd/preview_picture.h"
#include "platform/prompts/prompts.h"
#include "platform/sound/sound.h"

namespace {

// The worker hands a frame to the window at most ten times a second, and at most about ten
// million pixels a second: each picture is copied and scaled down for the box, which for a
// 1080p stream took some 0.4 ms a frame from a batch at ten pictures a second (both cores are
// busy with the batch).
constexpr std::chrono::milliseconds kMinHandOverInterval{100};
constexpr double kHandOverPixelsPerSecond = 10e6;

std::chrono::steady_clock::duration HandOverInterval(uint32_t width, uint32_t height)
{
    const std::chrono::duration<double> byPixels(double(width) * double(height) / kHandOverPixelsPerSecond);
    return std::max<std::chrono::steady_clock::duration>(
        kMinHandOverInterval, std::chrono::duration_cast<std::chrono::steady_clock::duration>(byPixels));
}
// A frame's progress position wakes the window at most this often; positions sent in between
// go with the next wake (a later frame's, a picture's, a message's, the end of the run's).
constexpr std::chrono::milliseconds kMinProgressWakeInterval{15};

}  // namespace

// --- user-interface thread ---

void CConverterDlg::SetProgressPos(int pos)
{
    m_progress->setValue(std::clamp(pos, m_progress->minimum(), m_progress->maximum()));
    emit ProgressPositionSent(pos);
}

void CConverterDlg::TakeWorkerMail()
{
    std::vector<int> positions;
    QString endText;
    bool hasEndText = false;
    std::vector<uint8_t> rows;
    uint32_t index = 0;
    std::function<void()> call;
    bool finished = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxWakePosted = false;
        positions.swap(m_mailboxPositions);
        if (m_mailboxHasEndText) {
            endText = QString::fromStdString(m_mailboxEndText);
            hasEndText = true;
            m_mailboxHasEndText = false;
        }
        rows.swap(m_mailboxRows);
        index = m_mailboxIndex;
        call.swap(m_mailboxCall);
        finished = m_mailboxFinished;
        m_mailboxFinished = false;
    }

    for (int pos : positions)
        SetProgressPos(pos);
    if (hasEndText)
        m_editEndFrame->setText(endText);
    if (!rows.empty()) {
        PresentBatchFrame(index, rows.data());
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxSpare.swap(rows);  // for the worker's next hand-over
        if (m_mailboxRows.empty())
            m_mailboxPending = false;  // the worker may offer the next frame
    }
    if (call)
        call();  // the worker waits for it (a message box, the run's last frame)
    if (finished) {
        // Joined here unless a later Start or a wait did it already. While a newer run is
        // going (its flag is up) its thread is left alone.
        if (!m_bConverting && m_worker.joinable())
            m_worker.join();
        emit ConversionEnded();
    }
}

void CConverterDlg::PresentBatchFrame(uint32_t frame, const uint8_t* rgb)
{
    // Scaled here to the box, on this thread alone (as the fetcher's pictures are), so that
    // the screen takes no core from the batch beyond this one.
    const QImage picture =
        PreviewPicture(rgb, m_nFrameWidth, m_nFrameHeight, pixels::FrameLayout::Rgb);
    if (picture.isNull())
        return;  // not enough memory for a preview: the batch goes on without it
    m_editCurrentFrame->setText(FrameIndexText(frame));
    m_editCurrentFrame->repaint();
    PresentFrame(picture, false);
}

int CConverterDlg::ReportToUser(const QString& text, unsigned type)
{
    if (QThread::currentThread() == thread())
        return platform::AfxMessageBox(text, type);
    int answer = platform::IDOK;
    CallOnUiThread([&answer, &text, type] { answer = platform::AfxMessageBox(text, type); });
    return answer;
}

// --- the worker ---

bool CConverterDlg::NeedsWake(std::chrono::milliseconds notBefore)
{
    if (m_mailboxWakePosted)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (notBefore.count() > 0 && now - m_mailboxLastWake < notBefore)
        return false;
    m_mailboxWakePosted = true;
    m_mailboxLastWake = now;
    return true;
}

void CConverterDlg::Wake()
{
    // By name, so that the call carries no data of the worker's: all of it is in the mailbox.
    QMetaObject::invokeMethod(this, "TakeWorkerMail", Qt::QueuedConnection);
}

void CConverterDlg::CallOnUiThread(std::function<void()> call)
{
    bool done = false;
    std::unique_lock lock(m_mailboxMutex);
    m_mailboxCall = [this, &done, call = std::move(call)] {
        call();
        std::lock_guard doneLock(m_mailboxMutex);
        done = true;
        m_mailboxCallDone.notify_all();
    };
    if (NeedsWake()) {
        lock.unlock();
        Wake();
        lock.lock();
    }
    m_mailboxCallDone.wait(lock, [&done] { return done; });
}

BatchJob CConverterDlg::Batch()
{
    // Fields the window leaves alone while the run lasts (every command that would change
    // them is refused while converting).
    BatchJob job;
    job.frames = m_pGetFrame.get();
    job.directory = m_szOutputDir;
    job.fps = m_dFps;
    job.width = m_nFrameWidth;
    job.height = m_nFrameHeight;
    return job;
}

void CConverterDlg::PostProgressPos(int pos, std::chrono::milliseconds notBefore)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxPositions.push_back(pos);
        wake = NeedsWake(notBefore);
    }
    if (wake)
        Wake();
}

void CConverterDlg::SendProgressPos(int pos) { PostProgressPos(pos, std::chrono::milliseconds{0}); }

void CConverterDlg::SendFrameProgressPos(int pos)
{
    // The window takes a fast batch's positions in rounds about as often as the screen
    // changes; each round applies all of them, in order.
    PostProgressPos(pos, kMinProgressWakeInterval);
}

void CConverterDlg::SetEndFrameText(const std::string& text)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxEndText = text;
        m_mailboxHasEndText = true;
        wake = NeedsWake();
    }
    if (wake)
        Wake();
}

void CConverterDlg::FetchFailed(uint32_t, const std::string&)
{
    m_pFrameBits = nullptr;  // the previous frame's memory went with this fetch
    ReportToUser("Unable to read frames from AVI", platform::MB_OK);
}

void CConverterDlg::RateRefused(uint32_t)
{
    ReportToUser("Cannot draw frame - FPS value is 0", platform::MB_OK);
}

void CConverterDlg::WriteFailed(uint32_t, const std::string& name, int)
{
    ReportToUser("Unable to write the TIFF file:\n" + QFile::decodeName(name.c_str()),
                 platform::MB_ICONERROR);
}

// Offers the frame just written to the window, unless the window has not presented the
// previous one yet or presented one a moment ago.
void CConverterDlg::FrameDone(uint32_t frame, const uint8_t* rgb, StillResult)
{
    m_nCurrentFrame = frame;
    m_frameBitsLayout = pixels::FrameLayout::Rgb;
    m_pFrameBits = rgb;

    thread_local std::chrono::steady_clock::time_point lastHandOver{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver < HandOverInterval(m_nFrameWidth, m_nFrameHeight))
        return;
    // Only a copy of the rows here: the window scales them, off the batch's way.
    std::vector<uint8_t> rows;
    {
        std::lock_guard lock(m_mailboxMutex);
        if (m_mailboxPending)
            return;
        rows.swap(m_mailboxSpare);
    }
    try {
        rows.assign(rgb, rgb + size_t{3} * m_nFrameWidth * m_nFrameHeight);
    } catch (const std::bad_alloc&) {
        return;  // not enough memory for a preview: the batch goes on without it
    }
    lastHandOver = now;
    bool wake = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxRows.swap(rows);
        m_mailboxIndex = frame;
        m_mailboxPending = true;
        wake = NeedsWake();
    }
    if (wake)
        Wake();
}

// After the last frame of a run: that frame goes on show, and the call returns once it is
// there, while the run still counts as converting (so the store is left alone).
void CConverterDlg::ShowLastFrame(uint32_t frame, const uint8_t* rgb)
{
    m_nCurrentFrame = frame;
    m_frameBitsLayout = pixels::FrameLayout::Rgb;
    m_pFrameBits = rgb;
    {
        // Whatever frame still waits in the mailbox is older; no other follows in this run.
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxRows.clear();
        m_mailboxPending = false;
    }
    // The rows stay put while this thread waits for the window.
    CallOnUiThread([this, frame, rgb] { PresentBatchFrame(frame, rgb); });
}

void CConverterDlg::Beep(unsigned frequency, unsigned milliseconds)
{
    platform::Beep(frequency, milliseconds);
}

void CConverterDlg::ConversionFinished()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxFinished = true;
        wake = NeedsWake();
    }
    if (wake)
        Wake();
}
