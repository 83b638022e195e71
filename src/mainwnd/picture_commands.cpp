// CConverterDlg: the picture options, chosen in their dialog and applied to the open file.
#include <QDebug>

#include <climits>

#include "dialogs/picture_options_dlg.h"
#include "mainwnd/converter_dlg.h"
#include "mainwnd/preview_picture.h"
#include "media/kept_hdr.h"
#include "platform/prompts/prompts.h"

namespace {

// A refusal's reason as the window says it: the command line's option it suggests is, here,
// the choice in Picture Options.
QString InWindowWords(QString why)
{
    return why.replace(QStringLiteral("--hdr as-stored"),
                       QStringLiteral("the HDR choice \"As stored, undescribed\" in Picture Options"));
}

}  // namespace

void CConverterDlg::OnPictureOptions()
{
    if (m_bConverting) {
        platform::AfxMessageBox("Please stop the conversion first.", platform::MB_OK);
        return;
    }
    PictureFacts facts;
    if (m_bAviOpen && m_pGetFrame) {
        facts.open = true;
        facts.width = m_nFrameWidth;
        facts.height = m_nFrameHeight;
        // One decode of the first frame, once for the file (the options set at its opening
        // may have made it already).
        const media::PictureDescription& first = m_pGetFrame->FirstPicture();
        facts.codecSarNum = first.sarNum;
        facts.codecSarDen = first.sarDen;
        facts.fileSarNum = static_cast<int>(m_streamInfo.sampleAspect.num);
        facts.fileSarDen = static_cast<int>(m_streamInfo.sampleAspect.den);
        facts.sourceTimecode = m_pStream && m_pStream->SourceTimecodeOf(0).has_value();
        facts.hdr = media::IsHdrTransfer(m_pGetFrame->StreamColour().transfer);
    }
    CPictureOptionsDlg dlg(m_picture.options, m_picture.frames, m_picture.still, facts, this);
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    PictureSettings chosen;
    chosen.options = dlg.Options();
    chosen.frames = dlg.Frames();
    chosen.still = dlg.Still();
    if (!SavePictureSettings(chosen))
        qDebug() << "the picture options could not be stored";
    const bool picturesChange = !(chosen.options == m_picture.options);
    m_picture = chosen;
    // A conversion may have started from a message box's loop meanwhile: it keeps the options
    // it started with, and the next file opened takes the new ones.
    if (!picturesChange || !m_bAviOpen || m_bConverting)
        return;
    // A save asked for is written first and its result applied, as before a conversion; a
    // message box of those results may let another command run meanwhile.
    if (m_pFetcher) {
        m_pFetcher->Settle();
        TakeFetchedFrames();
        if (!m_bAviOpen || m_bConverting)
            return;
    }
    ApplyPictureOptions();
    ShowFrame(nullptr, m_nCurrentFrame, m_dFps, nullptr);
}

void CConverterDlg::ApplyPictureOptions()
{
    // The window's fetcher goes first: it reads the stream with a decoder of its own, and is
    // made again for the new options.
    m_pFetcher.reset();
    m_strPictureRefusal.clear();
    std::string why;
    if (!m_pGetFrame->SetPictureOptions(m_picture.options, why)) {
        qDebug() << "picture options refused:" << why.c_str();
        std::string ignored;
        m_pGetFrame->SetPictureOptions(media::PictureOptions{}, ignored);
        const bool noAspect = m_picture.options.squarePixels && m_picture.options.sarNum == 0;
        m_strPictureRefusal =
            noAspect ? QStringLiteral("This file states no pixel aspect ratio, so its stills cannot be made with "
                                      "square pixels. Give a ratio in Picture Options, or turn Square pixels off.")
                     : QStringLiteral("The stills of this file cannot be made with the picture options chosen: %1.")
                           .arg(InWindowWords(QString::fromStdString(why)));
        platform::AfxMessageBox(m_strPictureRefusal, platform::MB_OK);
    }
    m_nStillWidth = m_pGetFrame->StillWidth();
    m_nStillHeight = m_pGetFrame->StillHeight();
    m_stillLayout = m_pGetFrame->StillLayout();
    StartPreview();
}

void CConverterDlg::StartPreview()
{
    // The preview store: an image of the still's size in the box (its own size when it fits)
    // and a painter open on it.
    m_pPreviewDC.reset();
    m_bmpPreview = QImage();
    m_pPreviewDC = std::make_unique<QPainter>();
    if (m_nStillWidth <= uint32_t(INT_MAX) && m_nStillHeight <= uint32_t(INT_MAX))
        m_bmpPreview = QImage(PreviewSize(m_nStillWidth, m_nStillHeight), QImage::Format_RGB32);
    if (m_bmpPreview.isNull()) {
        platform::AfxMessageBox("cannot create bitmap", platform::MB_OK);
    } else {
        m_bmpPreview.fill(Qt::black);
        m_pPreviewDC->begin(&m_bmpPreview);
        m_pPreviewDC->setCompositionMode(QPainter::CompositionMode_Source);
    }
    m_pFetcher = std::make_unique<FrameFetcher>(
        *m_pStream, m_pGetFrame->Options(),
        [this] {
            // By name, as the worker's wake: the queued call is then made and destroyed within
            // the toolkit, and carries nothing of the fetcher's thread.
            QMetaObject::invokeMethod(this, "TakeFetchedFrames", Qt::QueuedConnection);
        },
        PreviewCache::kDefaultBudget, m_decodeObserver);
}

bool CConverterDlg::MayWriteStills()
{
    if (m_strPictureRefusal.isEmpty())
        return true;
    platform::AfxMessageBox(m_strPictureRefusal, platform::MB_OK);
    return false;
}
