// OpenAvi and CloseAvi: the one video stream of the main dialog, its properties in the boxes,
// and the preview store at the frame size. The stream and the batch's decoder are opened off
// the user-interface thread (mainwnd/file_opener.h); the rest of OpenAvi runs when they are.
#include <QDebug>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <utility>

#include "convert/frame_range.h"
#include "convert/open_failure.h"
#include "mainwnd/converter_dlg.h"
#include "mainwnd/preview_picture.h"
#include "platform/prompts/prompts.h"
#include "stills/duration_text.h"

namespace {

QString FormatSigned(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return QString::fromLatin1(text);
}

QString FormatUnsigned(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return QString::fromLatin1(text);
}

QString FormatRate(double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", fps);
    return QString::fromLatin1(text);
}

}  // namespace

void CConverterDlg::OpenAvi(const char* path, std::function<void(bool opened)> done)
{
    m_progress->setRange(0, PROGRESS_MAX);

    m_strOpenFailure.clear();
    // A newer open wins: the one under way is cancelled, and its end is never seen.
    CancelOpen();
    m_openDone = std::move(done);
    m_opener.Start(path, m_picture.options.hdr);
}

void CConverterDlg::TakeOpenedFile()
{
    OpenerMail mail = m_opener.Take();
    if (mail.progress && mail.progress->total > 0) {
        const double part = double(mail.progress->done) / double(mail.progress->total);
        SetProgressPos(static_cast<int>(part * PROGRESS_MAX));
        m_bOpenProgressShown = true;
    }
    if (!mail.result)
        return;
    if (m_bOpenProgressShown) {
        m_bOpenProgressShown = false;
        SetProgressPos(0);
    }
    // Taken before the rest runs: a message box of it lets another open begin.
    const std::function<void(bool)> done = std::exchange(m_openDone, nullptr);
    const bool opened = FinishOpenAvi(*mail.result);
    if (done)
        done(opened);
}

void CConverterDlg::CancelOpen()
{
    m_opener.Cancel();
    m_openDone = nullptr;
    if (m_bOpenProgressShown) {
        m_bOpenProgressShown = false;
        SetProgressPos(0);
    }
}

void CConverterDlg::WaitForOpenEnd()
{
    // A cancelled open ends at its next packet or chunk, or when a read it is blocked in
    // returns; the window goes on handling events meanwhile. (An open begun from those events
    // is cancelled too.)
    for (;;) {
        CancelOpen();
        if (!m_opener.Running())
            return;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool CConverterDlg::FinishOpenAvi(OpenedFile& opened)
{
    const char* path = opened.path.c_str();
    std::unique_ptr<media::VideoStream>& stream = opened.stream;
    if (!stream)
        return OpenFailed(CannotOpenText(path, opened.failure));
    // A stream without frames has no frame to show and no last frame: it is not opened.
    if (stream->Length() == 0)
        return OpenFailed(NoFramesText(path));
    // A fetcher of a stream still open goes before that stream does, and so does its decoder.
    m_pFetcher.reset();
    m_pGetFrame.reset();
    m_pStream = std::move(stream);
    m_streamInfo = m_pStream->Facts();

    m_nFrameWidth = m_streamInfo.storedWidth;
    m_nFrameHeight = m_streamInfo.storedHeight;
    m_editFrameWidth->setText(FormatSigned(m_nFrameWidth));
    m_editFrameHeight->setText(FormatSigned(m_nFrameHeight));

    m_nFrameCount = m_pStream->Length();
    m_dFps = m_streamInfo.Fps();

    // The batch's decoder (the window's fetches have one of their own), opened with the stream.
    m_pGetFrame = std::move(opened.batch);
    if (!m_pGetFrame) {
        m_pStream.reset();
        OpenFailed(CannotDecodeText(path, opened.decoderError));
        platform::AfxMessageBox(
            "Unable to decompress AVI stream -- do you have the proper codec installed?",
            platform::MB_OK);
        return false;
    }

    m_editStartFrame->setText("0");
    const QString last = FormatUnsigned(m_nFrameCount - 1);
    m_editEndFrame->setText(last);
    m_editTotalFrames->setText(last);

    // A tick at every position; the range (0 to 100) and the thumb stay as they are.
    m_sliderFrame->setTickPosition(QSlider::TicksAbove);
    m_sliderFrame->setTickInterval(1);

    m_editFps->setText(FormatRate(m_dFps));
    m_editDuration->setText(QString::fromStdString(FormatDuration(m_nFrameCount, m_dFps)));

    // The picture options chosen, the still's size, the preview store and the window's fetcher.
    ApplyPictureOptions();
    m_bAviOpen = true;
    ShowFrame(nullptr, 0, m_dFps, nullptr);
    return true;
}

bool CConverterDlg::OpenFailed(const std::string& reason)
{
    m_strOpenFailure = QString::fromLocal8Bit(reason.c_str());
    qWarning().noquote() << m_strOpenFailure;
    return false;
}

void CConverterDlg::CloseAvi()
{
    // The fetcher goes before the decoder it uses (a frame on its way is dropped), the decoder
    // before the stream it reads.
    m_pFetcher.reset();
    m_pGetFrame.reset();
    m_pStream.reset();
    m_bAviOpen = false;

    // The whole dialog is repainted; with no video open the preview box stays empty.
    m_imgOnScreen = QImage();
    m_rcOnScreen = QRect();
    update();

    // The painter goes before the image it paints on.
    m_pPreviewDC.reset();
    m_bmpPreview = QImage();
}
