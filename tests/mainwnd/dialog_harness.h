// Shared pieces of the main dialog's tests: a dialog with scripted prompts, fixture videos, a
// wait that keeps handling events, and a gate that holds the conversion worker in a write.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/qt_wait.h"
#include "mainwnd/converter_dlg.h"
#include "support/fixtures.h"
#include "support/qt_scripted_prompts.h"

// What the tests read of the dialog's private state.
class ConverterDlgTestAccess {
public:
    static const QImage& OnScreen(const CConverterDlg& dlg) { return dlg.m_imgOnScreen; }
    static QRect OnScreenRect(const CConverterDlg& dlg) { return dlg.m_rcOnScreen; }
    static bool WorkerRunning(const CConverterDlg& dlg) { return dlg.m_worker.joinable(); }
    // An opening thread has not ended yet (a cancelled one included).
    static bool OpenerRunning(CConverterDlg& dlg) { return dlg.m_opener.Running(); }
};

namespace dlgtest {

// Handles events until `done` holds or `ms` milliseconds have passed; returns `done()`.
using testsupport::WaitUntil;

// Fixture videos (made once per build folder).
inline std::string Video100()  // 100 frames, 320 x 240, 25 frames a second, lossless
{
    return fixtures::Video("testsrc2_320x240_100.avi",
                           "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 100 "
                           "-c:v ffv1 -pix_fmt bgr0");
}
inline std::string Video250()  // 250 frames at 25
{
    return fixtures::Video("testsrc2_64x48_250.avi",
                           "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 250 "
                           "-c:v ffv1 -pix_fmt bgr0");
}
// One uncompressed frame of w x h (any size, odd ones included), written for this test run.
std::string VideoOfSize(uint32_t w, uint32_t h);

// The main dialog, shown off screen, with every prompt scripted. Each test gets its own.
class DialogTest : public ::testing::Test {
protected:
    ScriptedPrompts prompts;
    std::unique_ptr<CConverterDlg> dlg;

    void SetUp() override
    {
        dlg = std::make_unique<CConverterDlg>();
        dlg->show();
        ASSERT_TRUE(dlg->m_editCurrentFrame) << "the dialog's controls are not bound";
    }

    void TearDown() override
    {
        if (dlg) {
            dlg->m_bStopRequested = true;
            dlg->WaitForConversionEnd();
            dlg->hide();
            dlg.reset();
        }
    }

    // Opens `path` through Open AVI, as the user would pick it in the file dialog, and waits
    // until the open has completed and its first frame is on show.
    void Open(const std::string& path)
    {
        const QString file = QString::fromStdString(path);
        const QFileInfo info(file);
        prompts.fileAnswers.push_back(
            ScriptedPrompts::Chosen(info.absolutePath(), info.fileName()));
        dlg->OnOpenAvi();
        EXPECT_TRUE(Settle());
    }

    // Handles events until no open is under way (a file opens on a thread of its own, and the
    // rest of the open follows on the window's).
    bool WaitForOpen() { return WaitUntil([this] { return !dlg->OpenUnderWay(); }); }
    // Handles events until no open is under way and every frame the window asked for is on
    // show (its fetches run on a thread of their own).
    bool Settle() { return WaitForOpen() && WaitUntil([this] { return dlg->FramesSettled(); }); }
    // OpenAvi once it has completed: true when the file is open, and frame 0 is then on show.
    bool OpenAvi(const char* path)
    {
        dlg->OpenAvi(path);
        return WaitForOpen() && dlg->m_bAviOpen && Settle();
    }
    // OnHScroll, and its frame on show.
    void Scroll(int code, int position)
    {
        dlg->OnHScroll(code, position);
        EXPECT_TRUE(Settle());
    }
};

// Holds the worker inside its next file write until released.
class WriteGate {
public:
    WriteGate();
    ~WriteGate();

    void Arm();                        // the next write blocks
    bool WaitHeld(int ms = 30000);     // handles events until a write is held
    void Release();                    // lets the held write (and all later ones) go on
    bool Held();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_held = false;
    bool m_released = false;
};

// Holds an open's pass over its file (the opener's pass observer, given to `dlg` for the opens
// it starts while the gate lives), as a slow disk would: at every report at or past `fraction`
// of the file, until released. A held open that is cancelled goes on at once (its pass then
// ends), unless the gate is told to ignore cancelling (then only Release lets it go).
class PassGate {
public:
    explicit PassGate(CConverterDlg& dlg, double fraction = 0.0, bool ignoresCancel = false);
    ~PassGate();  // releases, and takes the observer back from the dialog

    bool WaitHeld(int ms = 30000);  // handles events until a pass is held
    bool Held();
    std::string HeldPath();  // the file of the pass held last
    void Release();          // lets every pass go, now and later

private:
    // Shared with the observer: an opening thread that outlives the gate finds it released.
    struct State {
        double fraction = 0.0;
        bool ignoresCancel = false;
        std::mutex mutex;
        std::condition_variable cv;
        bool held = false;
        bool released = false;
        std::string heldPath;

        void Hold(const std::string& path, int64_t done, int64_t total, const std::atomic<bool>& cancelled);
    };

    QPointer<CConverterDlg> m_dlg;
    std::shared_ptr<State> m_state;
};

// Records what the program writes to the debug log (qDebug and the rest) while it lives, from
// any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines();
    // The lines, one a line, for a failure message.
    std::string Text();
    // True when a line holds `text`.
    bool Has(const std::string& text);
};

// Names of the files in `dir`, sorted.
std::vector<std::string> FilesIn(const std::string& dir);

}  // namespace dlgtest
