// Start Conversion and Stop. The worker's side of the dialog is mainwnd/worker_handover.cpp.
#include <QLineEdit>

#include <system_error>

#include "mainwnd/converter_dlg.h"
#include "platform/prompts/prompts.h"

namespace {

// The range boxes are read as the C library reads a 100-byte buffer: 98 characters at most.
constexpr qsizetype kRangeTextLimit = 98;

}  // namespace

void CConverterDlg::OnStartConversion()
{
    if (!MayRunFileCommand())
        return;
    // The chosen file failed to open: there is nothing to convert, and one message says so.
    if (!m_bAviOpen) {
        platform::AfxMessageBox("Cannot draw frame - AVI open failed", platform::MB_OK);
        return;
    }
    if (!MayWriteStills())
        return;

    // A run that ended a moment ago may not have been joined yet; its flag is down, so it
    // has nothing left to do but return.
    if (m_worker.joinable())
        m_worker.join();

    // The window's own fetch gives way (a save asked for is finished first) and what it
    // brought is applied: the worker then has the decoder to itself.
    if (m_pFetcher) {
        m_pFetcher->Settle();
        TakeFetchedFrames();
        if (m_bConverting || !m_bAviOpen)
            return;  // a message box of those results let another command run
    }

    // The worker reads no widget: the two texts are taken here.
    m_strRunStart = m_editStartFrame->text().left(kRangeTextLimit).toStdString();
    m_strRunEnd = m_editEndFrame->text().left(kRangeTextLimit).toStdString();
    // And which frames and the still format: the run keeps those it started with.
    m_runFrames = m_picture.frames;
    m_runStill = m_picture.still;
    m_mailbox.StartRun();

    m_bStopRequested = false;
    // Set before the thread exists, so that a second Start is refused at once.
    m_bConverting = true;
    try {
        m_worker = m_startWorker(*this);
    } catch (const std::system_error& e) {
        // No thread for the worker: nothing runs, and the message says why (the system's
        // reason under it, for a user who never sees the log).
        m_bConverting = false;
        m_bStopRequested = false;
        platform::MessageBoxWithDetail("Unable to start the conversion.", QString::fromLocal8Bit(e.what()),
                                       platform::MB_OK);
    }
}

void CConverterDlg::OnStop()
{
    if (m_bConverting)
        m_bStopRequested = true;
}
