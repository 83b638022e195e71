// Open AVI (also of a file given on the command line or dropped on the window), Exit, and the
// ends of the dialog (close box, Esc, OK).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <utility>

#include "mainwnd/converter_dlg.h"
#include "mainwnd/dropped_file.h"
#include "mainwnd/file_name_checks.h"
#include "mainwnd/remembered_folders.h"
#include "platform/prompts/prompts.h"

void CConverterDlg::OnOpenAvi()
{
    if (!MayOpenFile())
        return;

    platform::FileDialogRequest request;
    request.open = true;
    request.filter = VideoFileFilter();
    request.directory = RememberedOpenFolder();
    const platform::FileDialogResult chosen = platform::RunFileDialog(request);
    if (!chosen.accepted) {
        m_editOutputDir->setText(QFile::decodeName(m_szOutputDir.c_str()));
        return;
    }
    OpenChosenFile(chosen.fileName, chosen.pathName);
}

void CConverterDlg::OpenGivenFile(const QString& path)
{
    if (!MayOpenFile())
        return;
    const QFileInfo file(path);
    OpenChosenFile(file.fileName(), file.absoluteFilePath());
}

void CConverterDlg::OpenWhenShown(const QString& path)
{
    QTimer::singleShot(0, this, [this, path] { OpenGivenFile(path); });
}

bool CConverterDlg::MayOpenFile()
{
    if (m_bConverting) {
        platform::AfxMessageBox("Please stop the conversion first.", platform::MB_OK);
        return false;
    }
    // An open under way is cancelled and the open video closed first, and both stay so
    // whatever the user does next.
    CancelOpen();
    if (m_bAviOpen)
        CloseAvi();
    return true;
}

void CConverterDlg::OpenChosenFile(const QString& name, const QString& path)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        platform::AfxMessageBox("Invalid file name.", platform::MB_OK);
        return;
    }
    if (!IsVideoFileName(name, dot)) {
        platform::AfxMessageBox(VideoExtensionMessage().c_str(), platform::MB_OK);
        return;
    }

    m_editInputFile->setText(name);
    m_strAviPath = path;
    // The rest once the file is open (or is not): the window goes on meanwhile.
    OpenAvi(QFile::encodeName(m_strAviPath).constData(), [this, path](bool opened) {
        if (!opened) {
            // The reason, which the log has too, goes under the message: a user of the
            // desktop never sees the log.
            platform::MessageBoxWithDetail("Unable to read the selected file.", m_strOpenFailure,
                                           platform::MB_OK);
            m_bAviOpen = false;
            return;
        }
        RememberOpenFolder(QFileInfo(path).absolutePath());
        m_editOutputDir->setText(QFile::decodeName(m_szOutputDir.c_str()));
    });
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file only; anything else is not taken, so the pointer says so.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CConverterDlg::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the messages of the open are modal, and the source of the
    // drag waits for its end.
    QTimer::singleShot(0, this, [this, path] { OpenGivenFile(path); });
}

void CConverterDlg::OnExit()
{
    StopAndClose();
    m_exitProcess(0);
}

void CConverterDlg::reject() { EndAfterClosing(QDialog::Rejected); }

void CConverterDlg::accept() { EndAfterClosing(QDialog::Accepted); }

void CConverterDlg::EndAfterClosing(int result)
{
    StopAndClose();
    QDialog::done(result);
}

void CConverterDlg::StopAndClose()
{
    if (m_bConverting)
        m_bStopRequested = true;
    // The worker uses the stream until its last frame is done: it must have ended first.
    WaitForConversionEnd();
    // An open under way is cancelled, and its thread ends before the program does.
    WaitForOpenEnd();
    if (m_bAviOpen)
        CloseAvi();
}

void CConverterDlg::WaitForConversionEnd()
{
    // The worker's last calls (progress, the last frame, messages it waits on) are handled by
    // this thread, so the wait keeps handling events.
    while (m_bConverting) {
        QEventLoop loop;
        connect(this, &CConverterDlg::ConversionEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Once the flag is down the worker only has its last, non-blocking call to make.
    if (m_worker.joinable())
        m_worker.join();
}

bool CConverterDlg::MayRunFileCommand()
{
    if (m_bConverting) {
        platform::AfxMessageBox("Please stop the conversion first.", platform::MB_OK);
        return false;
    }
    if (m_strAviPath.isEmpty()) {
        platform::AfxMessageBox("You must select an AVI file first.", platform::MB_OK);
        return false;
    }
    return true;
}
