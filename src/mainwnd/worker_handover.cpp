// The conversion worker's side of the dialog: the batch it runs, and everything it hands to
// the window.
//
// The worker never touches a widget and writes no field of the dialog but the two conversion
// flags. What it has for the window (progress positions, the corrected end, the newest frame,
// a call it waits for such as a message box, the end of its run, the index of the frame it
// finished last) goes into the mailbox (mainwnd/worker_mailbox.h), and one queued call,
// TakeWorkerMail, has the user-interface thread apply it; while that call is on its way the
// worker only adds to the mailbox. The worker's waits use the mailbox's own mutex and
// condition variable, so the hand-over of every piece of data is ordered by the program's own
// synchronisation.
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
#include <utility>
#include <variant>

#include "convert/run_frames.h"
#include "convert/still_namer.h"
#include "convert/still_origin.h"
#include "mainwnd/converter_dlg.h"
#include "mainwnd/failure_log.h"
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

// One handler per kind of edit, for std::visit.
template <class... Handlers>
struct EditHandlers : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

// --- user-interface thread ---

void CConverterDlg::SetProgressPos(int pos)
{
    m_progress->setValue(std::clamp(pos, m_progress->minimum(), m_progress->maximum()));
    emit ProgressPositionSent(pos);
}

void CConverterDlg::WakeForWorkerMail()
{
    // By name, so that the call carries no data of the worker's: all of it is in the mailbox.
    QMetaObject::invokeMethod(this, "TakeWorkerMail", Qt::QueuedConnection);
}

void CConverterDlg::TakeWorkerMail()
{
    WorkerMail mail = m_mailbox.TakeAll();
    if (mail.frameDone)
        m_nCurrentFrame = *mail.frameDone;
    for (WorkerEdit& edit : mail.edits) {
        std::visit(EditHandlers{
                       [this](const workermail::ProgressPos& e) { SetProgressPos(e.pos); },
                       [this](const workermail::EndFrameText& e) {
                           m_editEndFrame->setText(QString::fromStdString(e.text));
                       },
                       [this](workermail::FramePicture& e) {
                           PresentBatchFrame(e.frame, e.rows.data());
                           m_mailbox.ReturnPictureBuffer(std::move(e.rows));
                       },
                       // The worker waits for it (a message box, the run's last frame).
                       [](const workermail::WaitedCall& e) { e.run(); },
                       [this](const workermail::RunEnded&) {
                           // Joined here unless a later Start or a wait did it already. While
                           // a newer run is going (its flag is up) its thread is left alone.
                           if (!m_bConverting && m_worker.joinable())
                               m_worker.join();
                           emit ConversionEnded();
                       },
                   },
                   edit);
    }
}

void CConverterDlg::PresentBatchFrame(uint32_t frame, const uint8_t* rgb)
{
    // Scaled here to the box, on this thread alone (as the fetcher's pictures are), so that
    // the screen takes no core from the batch beyond this one.
    const QImage picture =
        PreviewPicture(rgb, m_nStillWidth, m_nStillHeight, m_stillLayout);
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
    m_mailbox.PostAndWait([&answer, &text, type] { answer = platform::AfxMessageBox(text, type); });
    return answer;
}

// --- the worker ---

BatchJob CConverterDlg::Batch()
{
    // Fields the window leaves alone while the run lasts (every command that would change
    // them is refused while converting).
    BatchJob job;
    job.frames = m_pGetFrame.get();
    job.directory = m_szOutputDir;
    job.fps = m_dFps;
    // A variable-rate stream's frames are named by when they are presented.
    if (m_pStream && !m_pStream->Clocks().empty())
        job.clocks = &m_pStream->Clocks();
    // Every frame, every Nth, the keyframes (listed by the worker once it has the range) or
    // what a look at the pictures chooses.
    ChooseRunFrames(m_runFrames, job);
    job.still = m_runStill;
    // Named by the source's own timecode where it states one (the batch checks first that no
    // two frames of the run would share a name).
    m_runNamer.reset();
    if (m_runStill.sourceTimecodeNames && m_pStream && m_pStream->SourceTimecodeOf(0)) {
        std::string unused;
        m_runNamer = std::make_shared<const StillNamer>(
            *m_pStream, m_szOutputDir, *stills::ParseNamePattern("{source_timecode}", unused), m_runStill.format,
            QFile::encodeName(m_strAviPath).toStdString());
        job.namer = m_runNamer.get();
    }
    if (m_runStill.provenance && m_pStream) {
        const std::string source = QFile::encodeName(m_strAviPath).toStdString();
        const auto namer = std::make_shared<const StillNamer>(*m_pStream, std::string(), stills::DefaultNamePattern(),
                                                              m_runStill.format, source);
        const media::FrameSource* frames = job.frames;
        job.provenance = [namer, source, frames](uint32_t frame, const std::string&) {
            return StillOriginText(*namer, source, frame, frames->Options());
        };
    }
    return job;
}

void CConverterDlg::SendProgressPos(int pos) { m_mailbox.Post(workermail::ProgressPos{pos}); }

void CConverterDlg::SendFrameProgressPos(int pos)
{
    // The window takes a fast batch's positions in rounds about as often as the screen
    // changes; each round applies all of them, in order.
    m_mailbox.Post(workermail::ProgressPos{pos}, kMinProgressWakeInterval);
}

void CConverterDlg::SetEndFrameText(const std::string& text)
{
    m_mailbox.Post(workermail::EndFrameText{text});
}

void CConverterDlg::NoKeyframeIndex()
{
    ReportToUser("This file has no index that tells its keyframes, so \"Keyframes only\" cannot find them. "
                 "Choose other frames in Picture Options to convert it.",
                 platform::MB_OK);
}

void CConverterDlg::FetchFailed(uint32_t frame, const std::string& detail)
{
    LogUnreadableFrame(frame, detail);
    ReportToUser("Unable to read frames from AVI", platform::MB_OK);
}

void CConverterDlg::RateRefused(uint32_t)
{
    ReportToUser("Cannot draw frame - FPS value is 0", platform::MB_OK);
}

void CConverterDlg::NamesClash(uint32_t earlier, uint32_t frame)
{
    const QString text =
        earlier == frame
            ? QStringLiteral("Frame %1 has no timecode of its own to name its still by. Turn off \"Name stills "
                             "by the source's timecode\" in Picture Options to name the stills by their time in "
                             "the file.")
                  .arg(frame)
            : QStringLiteral("Frames %1 and %2 have the same timecode of their own, so their stills would have the "
                             "same name. Turn off \"Name stills by the source's timecode\" in Picture Options to "
                             "name the stills by their time in the file.")
                  .arg(earlier)
                  .arg(frame);
    ReportToUser(text, platform::MB_ICONERROR);
}

void CConverterDlg::WriteFailed(uint32_t, const std::string& name, int error)
{
    LogFailedWrite(name, error);
    ReportToUser("Unable to write the TIFF file:\n" + QFile::decodeName(name.c_str()),
                 platform::MB_ICONERROR);
}

// Offers the frame just written to the window, unless the window has not presented the
// previous one yet or presented one a moment ago.
void CConverterDlg::FrameDone(uint32_t frame, const uint8_t* rgb, StillResult)
{
    m_mailbox.SetFrameDone(frame);
    std::optional<std::vector<uint8_t>> rows =
        m_mailbox.PictureBuffer(HandOverInterval(m_nStillWidth, m_nStillHeight));
    if (!rows)
        return;
    // Only a copy of the rows here: the window scales them, off the batch's way.
    try {
        rows->assign(rgb, rgb + size_t{pixels::PixelBytes(m_stillLayout)} * m_nStillWidth * m_nStillHeight);
    } catch (const std::bad_alloc&) {
        return;  // not enough memory for a preview: the batch goes on without it
    }
    m_mailbox.Post(workermail::FramePicture{frame, std::move(*rows)});
}

// After the last frame of a run: that frame goes on show, and the call returns once it is
// there, while the run still counts as converting (so the store is left alone).
void CConverterDlg::ShowLastFrame(uint32_t frame, const uint8_t* rgb)
{
    m_mailbox.SetFrameDone(frame);
    // Whatever frame still waits in the mailbox is older; no other follows in this run.
    m_mailbox.DropPictures();
    // The rows stay put while this thread waits for the window.
    m_mailbox.PostAndWait([this, frame, rgb] { PresentBatchFrame(frame, rgb); });
}

void CConverterDlg::Beep(unsigned frequency, unsigned milliseconds)
{
    platform::Beep(frequency, milliseconds);
}

void CConverterDlg::ConversionFinished() { m_mailbox.Post(workermail::RunEnded{}); }
