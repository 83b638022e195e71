// CConverterDlg: the program's one working window and its single state record.
//
// Its implementation is spread over the folders of the layers:
//   mainwnd/converter_dlg.cpp     layout, fields, start, system commands, painting, help, about
//   mainwnd/show_frame.cpp        ShowFrame, the slider and stepping, putting a frame on screen
//   mainwnd/fetched_frames.cpp    the window's frames as the fetcher hands them over
//   mainwnd/worker_handover.cpp   the conversion worker's side: what it hands to the window
//   mainwnd/file_commands.cpp     Open AVI, Exit, the close branch, Esc and OK
//   mainwnd/output_commands.cpp   Set Output Directory, Save Just This Frame
//   mainwnd/picture_commands.cpp  Picture Options, and the options applied to the open file
//   video/open_avi.cpp            OpenAvi, CloseAvi
//   convert/conversion_commands.cpp  Start and Stop
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/conversion_thread.h"
#include "convert/still_namer.h"
#include "mainwnd/file_opener.h"
#include "mainwnd/frame_fetcher.h"
#include "mainwnd/picture_settings.h"
#include "mainwnd/worker_mailbox.h"
#include "media/frame_source.h"
#include "platform/templates/templates.h"

class QLineEdit;
class QPushButton;
class QDragEnterEvent;
class QDropEvent;
class QProgressBar;
class QSlider;

// Trackbar notification codes, as OnHScroll receives them.
enum TrackbarCode {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};

class CConverterDlg : public QDialog, private ConversionHost {
    Q_OBJECT
    friend class ConverterDlgTestAccess;  // tests/mainwnd: reads what is on screen

public:
    explicit CConverterDlg(QWidget* parent = nullptr);
    ~CConverterDlg() override;

    // Shows the dialog and runs it modally until it ends; returns its result.
    int DoModal();

    // --- the video stream (video/open_avi.cpp) ---
    // Opens the file at `path`. The window never waits for a file: the stream and the batch's
    // decoder are opened on a thread of their own, and the rest (the boxes, the messages,
    // frame 0) follows when they are; then `done` is called with whether the file is open
    // (when not, LastOpenFailure() says why in one line). A newer open cancels this one, and
    // `done` is then never called. Until it completes the window is as with no file open.
    void OpenAvi(const char* path, std::function<void(bool opened)> done = {});
    void CloseAvi();
    const QString& LastOpenFailure() const { return m_strOpenFailure; }
    // An open has been started and has not completed or been cancelled.
    bool OpenUnderWay() const { return m_opener.UnderWay(); }

    // A file given on the command line or dropped on the window: opened as Open AVI opens the
    // file chosen in its dialog, with the same refusals, checks and messages.
    void OpenGivenFile(const QString& path);
    // The same, once the dialog runs (its first event after DoModal has shown it).
    void OpenWhenShown(const QString& path);

    // --- the frame presenter (mainwnd/show_frame.cpp) ---
    // Fetches frame `frame`, shows its index, writes it when a directory or a file name is
    // given (in the format `still` says), and draws it. The frame fetcher fetches (and
    // writes) it, and the rest happens when it arrives (TakeFetchedFrames): the call returns
    // at once, true unless no video is open.
    // A batch's frames take the batch runner's way instead (mainwnd/worker_handover.cpp).
    bool ShowFrame(const char* directory, uint32_t frame, double fps, const char* fileName,
                   const stills::StillSettings& still = {});
    void OnHScroll(int code, int position);
    // "," and "." : one frame back or forward from the frame on show; the thumb follows to the
    // position nearest that frame. Ignored while converting, as the slider is.
    void OnStepFrame(int delta);

    // --- message handlers ---
    void OnSysCommand(unsigned nID);
    void OnExit();
    void OnOpenAvi();
    void OnStartConversion();
    void OnSetOutputDir();
    void OnStop();
    void OnSaveFrame();
    void OnAbout();
    bool OnHelpInfo();
    // The picture options dialog (the context menu's entry): refused while converting; what
    // is chosen is remembered and applied to the open file and the files opened next.
    void OnPictureOptions();

    // The controls built from IDD_MAIN, for GetDlgItem-style lookups.
    const platform::DialogLayout& Layout() const { return m_layout; }

    // Waits, handling events, until no conversion worker runs any more.
    void WaitForConversionEnd();
    // What Start Conversion starts the worker's thread with (StartConversionThread until
    // replaced).
    void SetConversionThreadStarter(ConversionThreadStarter starter) { m_startWorker = std::move(starter); }
    // How Exit ends the process (std::exit until replaced): Exit calls it with status 0 once
    // the run is stopped and the file closed.
    using ProcessExit = std::function<void(int status)>;
    void SetProcessExit(ProcessExit exit) { m_exitProcess = std::move(exit); }
    // What the opening threads tell after each progress report of a pass (nothing until set):
    // the opens started from now on take it.
    void SetOpenPassObserver(FileOpener::PassObserver observer) { m_opener.SetPassObserver(std::move(observer)); }
    // What the window's fetchers tell before each decode (nothing until set): the fetchers
    // made from now on take it.
    void SetDecodeObserver(FrameFetcher::DecodeObserver observer) { m_decodeObserver = std::move(observer); }
    // True when no frame the window asked for is still on its way.
    bool FramesSettled() const { return !m_pFetcher || m_pFetcher->Idle(); }

signals:
    // Emitted on the user-interface thread for every position the progress control is sent.
    void ProgressPositionSent(int pos);
    // Emitted on the user-interface thread when a conversion run has ended.
    void ConversionEnded();

protected:
    void DoDataExchange();
    bool OnInitDialog();
    void OnPaint(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;  // Esc
    void accept() override;  // OK

private:
    // ConversionHost, called on the worker (mainwnd/worker_handover.cpp).
    std::atomic<bool>& ConvertingFlag() override { return m_bConverting; }
    std::atomic<bool>& StopRequestedFlag() override { return m_bStopRequested; }
    std::string StartFrameText() override { return m_strRunStart; }
    std::string EndFrameText() override { return m_strRunEnd; }
    uint32_t FrameCount() override { return m_nFrameCount; }
    BatchJob Batch() override;
    void NoKeyframeIndex() override;
    void SendProgressPos(int pos) override;
    void SendFrameProgressPos(int pos) override;
    void SetEndFrameText(const std::string& text) override;
    void FrameDone(uint32_t frame, const uint8_t* rgb, StillResult result) override;
    void FetchFailed(uint32_t frame, const std::string& detail) override;
    void RateRefused(uint32_t frame) override;
    void WriteFailed(uint32_t frame, const std::string& name, int error) override;
    void NamesClash(uint32_t earlier, uint32_t frame) override;
    void Beep(unsigned frequency, unsigned milliseconds) override;
    void ShowLastFrame(uint32_t frame, const uint8_t* rgb) override;
    void ConversionFinished() override;

    // Open AVI's first steps, also for a given file: refused during a run ("Please stop the
    // conversion first."), else an open under way is cancelled and the open video is closed.
    // True when the open may go on.
    bool MayOpenFile();
    // The rest of OpenAvi once the opener has made `opened`: false when nothing was opened.
    bool FinishOpenAvi(OpenedFile& opened);
    // Applies what the opener has for the window: the progress of a pass, the end of an open
    // (user-interface thread; the opener asks for it by a queued call).
    Q_INVOKABLE void TakeOpenedFile();
    // Cancels the open under way; what it makes is dropped, and `done` of OpenAvi not called.
    void CancelOpen();
    // Cancels the open under way and waits, handling events, until its thread has ended.
    void WaitForOpenEnd();
    // The rest of Open AVI for a file named `name` (without folder) at `path`: the name's
    // checks, the boxes, the stream, and the remembered open folder.
    void OpenChosenFile(const QString& name, const QString& path);
    // Records why the open failed (also in the log); returns false.
    bool OpenFailed(const std::string& reason);
    // The common refusals of a command that needs a file: "Please stop the conversion
    // first." during a run, then "You must select an AVI file first.". True when it may run.
    bool MayRunFileCommand();
    // Sets the progress control and reports the position (user-interface thread).
    void SetProgressPos(int pos);
    // Ends the dialog after stopping a run and closing the stream (close, Esc, OK).
    void EndAfterClosing(int result);
    // Stops a run, waits for the worker and closes the open stream (Exit, close, Esc, OK).
    void StopAndClose();
    // Puts a frame's picture (at the preview box's size) on screen, and into the preview store
    // when asked (user-interface thread).
    void PresentFrame(const QImage& frame, bool toPreviewStore);
    // Applies the fetcher's results in order: the index, the picture, the messages
    // (user-interface thread; the fetcher asks for it by a queued call).
    Q_INVOKABLE void TakeFetchedFrames();
    void ApplyFetchedFrame(const FetchedFrame& fetched);
    // Moves the thumb to the position nearest frame `frame`; shows nothing of its own.
    void PutThumbAt(uint32_t frame);
    // Applies what the worker put in the mailbox, in order: progress, the end box, the newest
    // frame, the calls it waits for, the end of the run; and sets m_nCurrentFrame to the frame
    // it finished last (user-interface thread; the worker asks for it by a queued call).
    Q_INVOKABLE void TakeWorkerMail();
    // Worker: queues the call of TakeWorkerMail on the user-interface thread.
    void WakeForWorkerMail();
    // Puts a batch's frame (R,G,B rows of the frame's size) on screen with its index
    // (user-interface thread).
    void PresentBatchFrame(uint32_t frame, const uint8_t* rgb);
    // A message box from either thread; from the worker it waits for the answer.
    int ReportToUser(const QString& text, unsigned type);
    // Sets the remembered picture options on the batch's decoder of the open file; where the
    // file cannot serve them it says why (a message box), keeps its stored pictures and
    // refuses to write stills (m_strPictureRefusal) until the options change. Then sets the
    // still's size and (re)starts the preview: its store and the window's fetcher.
    void ApplyPictureOptions();
    // The preview store at the still's size and a fetcher making stills as the batch does.
    void StartPreview();
    // True when stills may be written; otherwise says why not.
    bool MayWriteStills();

    platform::DialogLayout m_layout;
    bool m_bInitDone = false;

public:
    // --- fields, in the order of the dialog's field list ---
    QLineEdit* m_editFrameWidth = nullptr;
    QLineEdit* m_editFrameHeight = nullptr;
    QPushButton* m_btnStop = nullptr;
    QLineEdit* m_editOutputDir = nullptr;
    QLineEdit* m_editCurrentFrame = nullptr;
    QLineEdit* m_editDuration = nullptr;
    QLineEdit* m_editFps = nullptr;
    QLineEdit* m_editTotalFrames = nullptr;
    QLineEdit* m_editStartFrame = nullptr;
    QLineEdit* m_editEndFrame = nullptr;
    QSlider* m_sliderFrame = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_editInputFile = nullptr;
    QIcon m_hIcon;
    // The preview store: a frame-sized image (the bitmap) and a painter open on it (the
    // memory device context); null when no video is open.
    QImage m_bmpPreview;
    std::unique_ptr<QPainter> m_pPreviewDC;
    QString m_strAviPath;
    bool m_bAviOpen = false;
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bConverting{false};
    media::VideoFacts m_streamInfo;
    std::unique_ptr<media::VideoStream> m_pStream;        // outlives m_pGetFrame
    std::unique_ptr<media::FrameSource> m_pGetFrame;
    // Fetches the window's frames off the user-interface thread, with a decoder of its own
    // (m_pGetFrame is the batch's). Null when no video is open.
    std::unique_ptr<FrameFetcher> m_pFetcher;
    uint64_t m_nFramesShown = 0;  // the fetcher's frames put on show so far (saves aside)
    uint32_t m_nFrameCount = 0;
    uint32_t m_nFrameWidth = 0;
    uint32_t m_nFrameHeight = 0;
    // The pixel rows of the frame fetched last: null, since no frame's rows stay with the
    // window (its own fetches keep their frames with the fetcher's thread, and a batch's
    // frames reach it through the mailbox).
    const uint8_t* m_pFrameBits = nullptr;
    double m_dFps = 0.0;
    // No length limit. The folder last picked, remembered from run to run while it can be
    // written into; else DefaultOutputDir().
    std::string m_szOutputDir;
    uint32_t m_nCurrentFrame = 0;
    // The picture options, the frames a run writes and the still format chosen (remembered
    // from run to run), and what they make of the open file: the still's size and layout
    // (the frame's own size and 8 bits without options), or why its stills cannot be made
    // with them.
    PictureSettings m_picture;
    uint32_t m_nStillWidth = 0;
    uint32_t m_nStillHeight = 0;
    pixels::FrameLayout m_stillLayout = pixels::FrameLayout::Rgb;
    QString m_strPictureRefusal;
    // Why the last OpenAvi failed, in one line; empty after a success.
    QString m_strOpenFailure;

private:
    // What the preview box shows now: the frame last drawn, in client coordinates.
    QImage m_imgOnScreen;
    QRect m_rcOnScreen;

    // The conversion run: the range texts, the frame choice and the still format taken by
    // Start, and the worker thread and what starts it.
    std::string m_strRunStart;
    std::string m_strRunEnd;
    RunFrames m_runFrames;
    stills::StillSettings m_runStill;
    // Names the run's stills by the source's own timecode, when the run does (the worker's,
    // from Batch() to the run's end).
    std::shared_ptr<const StillNamer> m_runNamer;
    std::thread m_worker;
    ConversionThreadStarter m_startWorker = StartConversionThread;
    FrameFetcher::DecodeObserver m_decodeObserver;
    ProcessExit m_exitProcess = [](int status) { std::exit(status); };

    // What the worker hands to the window (mainwnd/worker_handover.cpp).
    WorkerMailbox m_mailbox{[this] { WakeForWorkerMail(); }};

    // The open under way: what follows it, and whether its pass has moved the progress bar.
    std::function<void(bool)> m_openDone;
    bool m_bOpenProgressShown = false;
    // Opens files off the user-interface thread; last, so that its threads (which it cancels
    // and joins) end before any other member goes.
    FileOpener m_opener{[this] {
        // By name, as the worker's wake: the queued call carries nothing of the opening thread.
        QMetaObject::invokeMethod(this, "TakeOpenedFile", Qt::QueuedConnection);
    }};
};
