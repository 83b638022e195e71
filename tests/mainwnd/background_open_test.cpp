// Opening a file off the window's thread: the open completes later, with Open AVI's boxes and
// messages; meanwhile the window handles events, the progress bar follows a pass over the file,
// the commands answer as with no file open, and a newer open, Exit or the close box cancels it.
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <filesystem>

#include "convert/frame_range.h"
#include "dialog_harness.h"
#include "resource.h"
#include "support/avi_writer.h"
#include "support/other_containers.h"

namespace {

using dlgtest::DialogTest;
using dlgtest::PassGate;
using dlgtest::WaitUntil;

const QString kCannotDraw = "Cannot draw frame - AVI open failed";

class BackgroundOpenTest : public DialogTest {
protected:
    // Picks `path` in Open AVI's dialog; returns as soon as Open AVI does.
    void Choose(const std::string& path)
    {
        const QFileInfo info(QString::fromStdString(path));
        prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(info.absolutePath(), info.fileName()));
        dlg->OnOpenAvi();
    }
    // Opens the Matroska file through Open AVI and waits until its pass is held halfway and
    // the bar shows it (the report it is held at, or one after it).
    bool ChooseHeldHalfway(PassGate& gate)
    {
        Choose(fixtures::MatroskaWithoutCues());
        return gate.WaitHeld() && WaitUntil([this] { return dlg->m_progress->value() >= PROGRESS_MAX / 2; });
    }
    // Handles events until every opening thread has ended, and a while more: what an ended
    // open left for the window has then been handled.
    bool OpenersEnded()
    {
        const bool ended = WaitUntil([this] { return !ConverterDlgTestAccess::OpenerRunning(*dlg); });
        WaitUntil([] { return false; }, 50);
        return ended;
    }
};

std::string UnknownCodecAvi()
{
    avi_writer::VideoStream v;
    v.width = 24;
    v.height = 16;
    v.compression = 0x5A5A5A5A;  // "ZZZZ": no decoder knows it
    v.handler = 0x5A5A5A5A;
    const std::string path = fixtures::ScratchDir() + "/unknown_codec.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(v, {{std::string(100, 'x')}})));
    return path;
}

TEST_F(BackgroundOpenTest, AnOpenCompletesLaterWithOpenAvisBoxesAndMessages)
{
    const std::string notVideo = fixtures::ScratchDir() + "/notes.avi";
    ASSERT_TRUE(fixtures::WriteFile(notVideo, "these are not frames\n"));
    const struct {
        const char* name;
        std::string path;
        std::vector<QString> messages;
        const char* total;  // the box once open; null: not opened
    } cases[] = {
        {"Matroska without cues (a pass over the file)", fixtures::MatroskaWithoutCues(), {}, "249"},
        {"AVI with an index", dlgtest::Video100(), {}, "99"},
        {"no video", notVideo, {"Unable to read the selected file."}, nullptr},
        {"no decoder",
         UnknownCodecAvi(),
         {"Unable to decompress AVI stream -- do you have the proper codec installed?",
          "Unable to read the selected file."},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        dlg->m_editTotalFrames->setText("before");
        dlg->m_editOutputDir->setText("");
        Choose(c.path);
        // Open AVI has returned with the open under way, the window as with no file open.
        EXPECT_TRUE(dlg->OpenUnderWay());
        EXPECT_FALSE(dlg->m_bAviOpen);
        EXPECT_FALSE(dlg->m_pStream);
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(dlg->m_editTotalFrames->text(), "before");
        EXPECT_EQ(dlg->m_editInputFile->text(), QFileInfo(QString::fromStdString(c.path)).fileName());

        ASSERT_TRUE(Settle());
        EXPECT_EQ(prompts.Texts(), c.messages);
        EXPECT_EQ(dlg->m_bAviOpen, c.total != nullptr);
        if (c.total) {
            EXPECT_EQ(dlg->m_editTotalFrames->text(), c.total);
            EXPECT_EQ(dlg->m_editCurrentFrame->text(), "0");
            EXPECT_FALSE(ConverterDlgTestAccess::OnScreen(*dlg).isNull());
            EXPECT_EQ(dlg->m_editOutputDir->text(), QString::fromStdString(dlg->m_szOutputDir));
        } else {
            EXPECT_EQ(dlg->m_editOutputDir->text(), "");  // not rewritten
        }
    }
}

TEST_F(BackgroundOpenTest, TheProgressBarFollowsAPassAndGoesBackToZero)
{
    std::vector<int> positions;
    QObject::connect(dlg.get(), &CConverterDlg::ProgressPositionSent,
                     [&positions](int pos) { positions.push_back(pos); });
    {
        PassGate gate(*dlg, 0.5);
        ASSERT_TRUE(ChooseHeldHalfway(gate));
        // Held halfway through the file: the bar shows that (and no more), and the window
        // handles events.
        EXPECT_LT(dlg->m_progress->value(), PROGRESS_MAX * 6 / 10);
        bool ticked = false;
        QTimer::singleShot(5, dlg.get(), [&ticked] { ticked = true; });
        EXPECT_TRUE(WaitUntil([&ticked] { return ticked; }));
        EXPECT_TRUE(dlg->OpenUnderWay());
        gate.Release();
        ASSERT_TRUE(Settle());
    }
    EXPECT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(dlg->m_progress->value(), 0);
    // Forward through the pass, then back to 0 at its end.
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions.back(), 0);
    for (size_t i = 1; i + 1 < positions.size(); ++i)
        EXPECT_GT(positions[i], positions[i - 1]);

    // A file whose opening reads no more than its headers leaves the bar alone.
    positions.clear();
    Open(dlgtest::Video100());
    EXPECT_TRUE(dlg->m_bAviOpen);
    EXPECT_TRUE(positions.empty());
}

TEST_F(BackgroundOpenTest, ANewerOpenCancelsTheOneUnderWayWhichEndsUnseen)
{
    const std::string other = dlgtest::Video100();
    const QString otherName = QFileInfo(QString::fromStdString(other)).fileName();
    const QString heldName = QFileInfo(QString::fromStdString(fixtures::MatroskaWithoutCues())).fileName();
    const struct {
        const char* name;
        std::function<void()> newer;
        bool opens;        // the newer file is open in the end
        QString inputBox;  // the file named in the end
    } cases[] = {
        {"Open AVI, another file", [&] { Choose(other); }, true, otherName},
        {"a file given or dropped", [&] { dlg->OpenGivenFile(QString::fromStdString(other)); }, true, otherName},
        {"Open AVI, its dialog cancelled", [&] { dlg->OnOpenAvi(); }, false, heldName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        PassGate gate(*dlg, 0.5);
        ASSERT_TRUE(ChooseHeldHalfway(gate));
        c.newer();
        ASSERT_TRUE(Settle());
        // The held pass sees its open cancelled and ends; nothing of it reaches the window.
        EXPECT_TRUE(OpenersEnded());
        EXPECT_EQ(dlg->m_bAviOpen, c.opens);
        EXPECT_EQ(dlg->m_editInputFile->text(), c.inputBox);
        if (c.opens) {
            EXPECT_EQ(dlg->m_editTotalFrames->text(), "99");
        }
        EXPECT_EQ(dlg->m_progress->value(), 0);
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_FALSE(dlg->OpenUnderWay());
    }

    // OpenAvi itself: what follows an open that a newer one cancelled never runs.
    dlg->CloseAvi();
    PassGate gate(*dlg, 0.5);
    std::vector<std::string> done;
    dlg->OpenAvi(fixtures::MatroskaWithoutCues().c_str(), [&done](bool opened) {
        done.push_back(opened ? "held opened" : "held failed");
    });
    ASSERT_TRUE(gate.WaitHeld());
    dlg->OpenAvi(other.c_str(), [&done](bool opened) { done.push_back(opened ? "other opened" : "other failed"); });
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(OpenersEnded());
    EXPECT_EQ(done, std::vector<std::string>{"other opened"});
    EXPECT_EQ(dlg->m_editTotalFrames->text(), "99");
}

TEST_F(BackgroundOpenTest, TheCommandsDuringAnOpenAnswerAsWithNoFileOpen)
{
    const std::string out = fixtures::ScratchDir();
    dlg->m_szOutputDir = out;
    const struct {
        const char* name;
        std::function<void()> command;
        std::vector<QString> messages;
    } commands[] = {
        {"Start Conversion", [&] { dlg->OnStartConversion(); }, {kCannotDraw}},
        {"Save Just This Frame",
         [&] {
             prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(out), "still.tif"));
             dlg->OnSaveFrame();
         },
         {kCannotDraw}},
        {"the slider", [&] { dlg->OnHScroll(TB_THUMBPOSITION, 50); }, {}},
        {"\".\"", [&] { dlg->OnStepFrame(+1); }, {}},
    };
    const auto answers = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& c : commands) {
            SCOPED_TRACE(c.name);
            prompts.messages.clear();
            c.command();
            EXPECT_TRUE(WaitUntil([this] { return dlg->FramesSettled(); }));
            EXPECT_EQ(prompts.Texts(), c.messages);
            EXPECT_FALSE(dlg->m_bConverting);
            EXPECT_EQ(dlg->m_editCurrentFrame->text(), "");
            EXPECT_TRUE(dlgtest::FilesIn(out).empty());
        }
    };

    PassGate gate(*dlg, 0.5);
    ASSERT_TRUE(ChooseHeldHalfway(gate));
    answers("during the open");
    EXPECT_TRUE(dlg->OpenUnderWay());
    gate.Release();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(dlg->m_bAviOpen);  // the commands left the open alone
    EXPECT_EQ(dlg->m_editTotalFrames->text(), "249");

    // The same file chosen, nothing open: the same answers.
    dlg->OnOpenAvi();  // closes it; the dialog cancelled
    ASSERT_FALSE(dlg->m_bAviOpen);
    dlg->m_editCurrentFrame->setText("");
    answers("with no file open");
}

TEST_F(BackgroundOpenTest, EndingDuringAnOpenCancelsItAndWaitsHandlingEvents)
{
    enum class Way { Exit, Esc, Close };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Exit", Way::Exit}, {"Esc", Way::Esc}, {"close box", Way::Close}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        dlg = std::make_unique<CConverterDlg>();
        dlg->show();
        prompts.messages.clear();
        // The held pass ignores the cancel flag and goes on only once a timer on the window's
        // thread has fired: the end must keep handling events while it waits for the open.
        PassGate gate(*dlg, 0.5, true);
        ASSERT_TRUE(ChooseHeldHalfway(gate));
        QTimer::singleShot(50, dlg.get(), [&gate] { gate.Release(); });
        int exitStatus = -1;
        bool openerEndedBeforeExit = false;
        dlg->SetProcessExit([&](int status) {
            exitStatus = status;
            openerEndedBeforeExit = !ConverterDlgTestAccess::OpenerRunning(*dlg);
        });
        switch (w.way) {
        case Way::Exit:
            dlg->OnExit();
            break;
        case Way::Esc: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dlg.get(), &esc);
            break;
        }
        case Way::Close:
            dlg->close();
            break;
        }
        EXPECT_FALSE(ConverterDlgTestAccess::OpenerRunning(*dlg));
        EXPECT_FALSE(dlg->OpenUnderWay());
        EXPECT_FALSE(dlg->m_bAviOpen);
        EXPECT_FALSE(dlg->m_pStream);
        if (w.way == Way::Exit) {
            EXPECT_EQ(exitStatus, 0);
            EXPECT_TRUE(openerEndedBeforeExit);
        } else {
            EXPECT_EQ(exitStatus, -1);
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
        }
        // The cancelled open is dropped unseen.
        WaitUntil([] { return false; }, 50);
        EXPECT_FALSE(dlg->m_bAviOpen);
        EXPECT_TRUE(prompts.messages.empty());
    }
}

}  // namespace
