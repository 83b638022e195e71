// OpenAvi and CloseAvi: the one video stream of the main dialog, its properties in the boxes,
// and the preview store at the frame size.
#include <QDebug>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>

#include <climits>
#include <cstdio>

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

bool CConverterDlg::OpenAvi(const char* path)
{
    m_progress->setRange(0, PROGRESS_MAX);

    m_strOpenFailure.clear();
    std::string error;
    media::OpenFailure failure;
    std::unique_ptr<media::VideoStream> stream = media::VideoStream::Open(path, failure);
    if (!stream)
        return OpenFailed(CannotOpenText(path, failure));
    // A stream without frames has no frame to show and no last frame: it is not opened.
    if (stream->Length() == 0)
        return OpenFailed(NoFramesText(path));
    // A fetcher of a stream still open goes before that stream does.
    m_pFetcher.reset();
    m_pStream = std::move(stream);
    m_streamInfo = m_pStream->Facts();

    m_nFrameWidth = m_streamInfo.storedWidth;
    m_nFrameHeight = m_streamInfo.storedHeight;
    m_editFrameWidth->setText(FormatSigned(m_nFrameWidth));
    m_editFrameHeight->setText(FormatSigned(m_nFrameHeight));

    m_nFrameCount = m_pStream->Length();
    m_dFps = m_streamInfo.Fps();

    // The batch's decoder (the window's fetches have one of their own).
    m_pGetFrame = media::FrameSource::Open(*m_pStream, &error, media::FrameSourceUse::Batches);
    if (!m_pGetFrame) {
        m_pStream.reset();
        OpenFailed(CannotDecodeText(path, error));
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
