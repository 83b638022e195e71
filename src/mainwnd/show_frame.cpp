// ShowFrame, the frame presenter; OnHScroll, the slider; OnStepFrame, "," and ".";
// PresentFrame, which puts a picture on screen for every path.
//
// A frame is asked of the frame fetcher, which decodes it on its own thread; fetched_frames.cpp
// puts it on show when it arrives. A batch's frames come through worker_handover.cpp.
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include <QFile>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/preview_placement.h"
#include "platform/prompts/prompts.h"

namespace {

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
                              const char* fileName, const stills::StillSettings& still)
{
    if (!m_bAviOpen) {
        ReportToUser("Cannot draw frame - AVI open failed", platform::MB_OK);
        return false;
    }

    // The window never waits for a decode: the fetcher fetches (and writes), and the index,
    // the picture and the messages follow when the frame arrives.
    FrameRequest request;
    request.frame = frame;
    if (directory || fileName) {
        request.kind = FrameRequest::Kind::Save;
        request.fps = fps;
        request.shownBefore = m_nFramesShown;
        request.still = still;
        request.source = QFile::encodeName(m_strAviPath).toStdString();
        if (fileName)
            request.fileName = fileName;
        else
            request.directory = directory;
    }
    m_pFetcher->Request(std::move(request));
    return true;
}

void CConverterDlg::PresentFrame(const QImage& frame, bool toPreviewStore)
{
    if (toPreviewStore && m_pPreviewDC && m_pPreviewDC->isActive())
        m_pPreviewDC->drawImage(0, 0, frame);

    const QRect rc = PreviewPlacement(m_nStillWidth, m_nStillHeight, frameGeometry().width());
    // Pictures come at the box's size; one of another size is brought to it here.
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
