// The window's frames as the frame fetcher hands them over: each goes through the rest of
// ShowFrame's steps on the user-interface thread, so that the current-frame box,
// m_nCurrentFrame and the picture change together.
#include <QFile>
#include <QLineEdit>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/failure_log.h"
#include "mainwnd/frame_index_text.h"
#include "platform/prompts/prompts.h"

void CConverterDlg::TakeFetchedFrames()
{
    // One result at a time: a message box below runs the event loop, and a call made from
    // there takes the results after this one, in order.
    while (m_pFetcher && !m_bConverting) {
        const std::optional<FetchedFrame> fetched = m_pFetcher->Take();
        if (!fetched)
            return;
        ApplyFetchedFrame(*fetched);
    }
}

void CConverterDlg::ApplyFetchedFrame(const FetchedFrame& fetched)
{
    using Outcome = FetchedFrame::Outcome;
    if (fetched.outcome == Outcome::Unreadable) {
        LogUnreadableFrame(fetched.frame, fetched.detail);
        platform::AfxMessageBox("Unable to read frames from AVI", platform::MB_OK);
        return;
    }
    // When another frame has arrived since a save was asked for, that one stays on show and
    // only the save's messages follow.
    const bool isSave = fetched.kind == FrameRequest::Kind::Save;
    const bool takesTheScreen = !isSave || fetched.shownBefore == m_nFramesShown;
    if (takesTheScreen) {
        if (!isSave)
            ++m_nFramesShown;
        m_editCurrentFrame->setText(FrameIndexText(fetched.frame));
        m_editCurrentFrame->repaint();
        m_nCurrentFrame = fetched.frame;
        if (fetched.outcome != Outcome::RateRefused && !fetched.picture.isNull()) {
            PresentFrame(fetched.picture, true);
            if (fetched.kind == FrameRequest::Kind::Step && fetched.requested)
                PutThumbAt(fetched.frame);
        }
    }
    // The messages come last, once everything is in place: a message box lets other results in.
    if (fetched.outcome == Outcome::RateRefused) {
        platform::AfxMessageBox("Cannot draw frame - FPS value is 0", platform::MB_OK);
        return;
    }
    if (takesTheScreen && fetched.picture.isNull())
        platform::AfxMessageBox("cannot create bitmap", platform::MB_ICONERROR);
    if (fetched.outcome == Outcome::WriteFailed) {
        LogFailedWrite(fetched.fileName, fetched.error, fetched.detail);
        platform::AfxMessageBox(
            "Unable to write the TIFF file:\n" + QFile::decodeName(fetched.fileName.c_str()),
            platform::MB_ICONERROR);
    }
}
