// ShowFrame, the frame presenter; OnHScroll, the slider; OnStepFrame, "," and ".".
//
// On the user-interface thread a frame is asked of the frame fetcher, which decodes it on its
// own thread; fetched_frames.cpp puts it on show when it arrives. On the conversion worker it
// goes through a mailbox: the worker copies a frame only when the window has presented the one
// before (and not more often than the screen needs), so that a batch never waits for the
// screen; the window always presents the newest.
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/frame_index_text.h"
#include "mainwnd/frame_still.h"
#include "mainwnd/preview_picture.h"
#include "mainwnd/preview_placement.h"
#include "platform/prompts/prompts.h"

namespace {

// The worker hands a frame to the window at most this often (ten frames a second).
constexpr std::chrono::milliseconds kMinHandOverInterval{100};

// The frame index under slider position `pos` of a slider whose range ends at `max`:
// (pos / max) x count, truncated toward zero, taken as unsigned 32 bits, and clamped to the
// last frame.
uint32_t FrameUnderThumb(int pos, int max, uint32_t count)
{
    const double f = (double(pos) / double(max)) * double(count);
    if (!(f > -1.0) || f >= double(count))  // also NaN and negatives, which wrap past the end
        return count - 1;
    return f < 0.0 ? 0u : static_cast<uint32_t>(f);
}

}  // namespace

bool CConverterDlg::ShowFrame(const char* directory, uint32_t frame, double fps,
                              const char* fileName)
{
    if (!m_bAviOpen) {
        ReportToUser("Cannot draw frame - AVI open failed", platform::MB_OK);
        return false;
    }

    if (QThread::currentThread() == thread()) {
        // The window never waits for a decode: the fetcher fetches (and writes), and the
        // index, the picture and the messages follow when the frame arrives.
        FrameRequest request;
        request.frame = frame;
        if (directory || fileName) {
            request.kind = FrameRequest::Kind::Save;
            request.fps = fps;
            request.shownBefore = m_nFramesShown;
            if (fileName)
                request.fileName = fileName;
            else
                request.directory = directory;
        }
        m_pFetcher->Request(std::move(request));
        return true;
    }

    // The conversion worker: a batch takes the frame in the TIFF's own layout, which its file
    // is written from as it is.
    const uint8_t* bits = m_pGetFrame->GetFrameRgb(frame);
    if (!bits) {
        m_pFrameBits = nullptr;  // the previous frame's memory went with this fetch
        ReportToUser("Unable to read frames from AVI", platform::MB_OK);
        return false;
    }
    // The index reaches the box with the picture (see HandOverFrame).
    m_nCurrentFrame = frame;
    m_frameBitsLayout = platform::FrameLayout::Rgb;
    m_pFrameBits = bits;

    bool written = true;
    if (directory || fileName) {
        const FrameStill still = WriteFrameStill(directory, fileName, frame, fps, m_nFrameWidth,
                                                 m_nFrameHeight, m_pFrameBits, m_frameBitsLayout);
        if (still.outcome == StillOutcome::RateRefused) {
            ReportToUser("Cannot draw frame - FPS value is 0", platform::MB_OK);
            return false;
        }
        written = still.outcome == StillOutcome::Written;
        if (!written)
            ReportToUser("Unable to write the TIFF file:\n" + QFile::decodeName(still.name.c_str()),
                         platform::MB_ICONERROR);
    }
    HandOverFrame(frame);
    return written;
}

void CConverterDlg::PresentFrame(const QImage& frame, bool toPreviewStore)
{
    if (toPreviewStore && m_pPreviewDC && m_pPreviewDC->isActive())
        m_pPreviewDC->drawImage(0, 0, frame);

    const QRect rc = PreviewPlacement(m_nFrameWidth, m_nFrameHeight, frameGeometry().width());
    // The fetcher's pictures come at the box's size; a batch's frames are brought to it here.
    QImage onScreen =
        rc.size() == frame.size()
            ? frame
            : frame.scaled(rc.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (onScreen.isNull()) {
        platform::AfxMessageBox("cannot draw bitmap", platform::MB_ICONERROR);
        return;
    }
    // Both the old and the new place are repainted, so no part of an older frame stays.
    const QRect dirty = m_rcOnScreen.united(rc);
    m_imgOnScreen = std::move(onScreen);
    m_rcOnScreen = rc;
    repaint(dirty);
}

// Worker: offers the frame just fetched to the window, unless the window has not presented
// the previous one yet or presented one a moment ago.
void CConverterDlg::HandOverFrame(uint32_t frame)
{
    thread_local std::chrono::steady_clock::time_point lastHandOver{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver < kMinHandOverInterval)
        return;
    {
        std::lock_guard lock(m_mailboxMutex);
        if (m_mailboxPending)
            return;
    }
    // Only the copy here: a frame larger than the box is scaled on the window's thread, off
    // the batch's way.
    QImage picture =
        ComposeFrame(m_pFrameBits, m_nFrameWidth, m_nFrameHeight, m_frameBitsLayout);
    if (picture.isNull())
        return;  // not enough memory for a preview: the batch goes on without it
    lastHandOver = now;
    bool wake = false;
    {
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxImage = std::move(picture);
        m_mailboxIndex = frame;
        m_mailboxPending = true;
        wake = NeedsWake();
    }
    if (wake)
        Wake();
}

// Worker, after the last frame of a run: that frame goes on show, and the call returns once
// it is there, while the run still counts as converting (so the store is left alone).
void CConverterDlg::ShowLastFrame()
{
    if (!m_pFrameBits)
        return;  // the last fetch failed: no frame in hand
    QImage picture =
        ComposeFrame(m_pFrameBits, m_nFrameWidth, m_nFrameHeight, m_frameBitsLayout);
    if (picture.isNull())
        return;
    const uint32_t index = m_nCurrentFrame;
    {
        // Whatever frame still waits in the mailbox is older; no other follows in this run.
        std::lock_guard lock(m_mailboxMutex);
        m_mailboxImage = QImage();
        m_mailboxPending = false;
    }
    CallOnUiThread([this, &picture, index] {
        m_editCurrentFrame->setText(FrameIndexText(index));
        m_editCurrentFrame->repaint();
        PresentFrame(picture, false);
    });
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

int CConverterDlg::ReportToUser(const QString& text, unsigned type)
{
    if (QThread::currentThread() == thread())
        return platform::AfxMessageBox(text, type);
    int answer = platform::IDOK;
    CallOnUiThread([&answer, &text, type] { answer = platform::AfxMessageBox(text, type); });
    return answer;
}

void CConverterDlg::OnHScroll(int code, int position)
{
    if (m_bConverting)
        return;
    if (code != TB_PAGEUP && code != TB_PAGEDOWN && code != TB_THUMBPOSITION &&
        code != TB_THUMBTRACK)
        return;  // arrow keys, Home and End move the thumb only
    if (!m_bAviOpen)
        return;
    const int max = m_sliderFrame->maximum();
    const int pos =
        (code == TB_PAGEUP || code == TB_PAGEDOWN) ? m_sliderFrame->sliderPosition() : position;
    ShowFrame(nullptr, FrameUnderThumb(pos, max, m_nFrameCount), m_dFps, nullptr);
}

void CConverterDlg::OnStepFrame(int delta)
{
    if (m_bConverting || !m_bAviOpen || m_nFrameCount == 0)
        return;
    // From the frame on show; the thumb follows when its picture arrives.
    const int64_t target =
        std::clamp<int64_t>(int64_t{m_nCurrentFrame} + delta, 0, int64_t{m_nFrameCount} - 1);
    if (target == int64_t{m_nCurrentFrame})
        return;
    FrameRequest request;
    request.kind = FrameRequest::Kind::Step;
    request.frame = static_cast<uint32_t>(target);
    m_pFetcher->Request(std::move(request));
}

void CConverterDlg::PutThumbAt(uint32_t frame)
{
    if (m_nFrameCount == 0)
        return;
    // Moving the thumb from here shows no frame of its own (only the slider's actions do).
    const int max = m_sliderFrame->maximum();
    const double nearest = std::round(double(frame) * max / double(m_nFrameCount));
    m_sliderFrame->setValue(static_cast<int>(std::clamp(nearest, 0.0, double(max))));
}
