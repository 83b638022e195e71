// The reasons behind the window's failure messages: a frame that cannot be read, a fetch or a
// save that throws on the way, a still that cannot be written (by a save or a batch). The
// message keeps its fixed text; the debug log gets the decoder's reason or errno.
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "dialog_harness.h"
#include "media/frame_source.h"
#include "stills/write_tiff.h"
#include "support/avi_writer.h"
#include "support/failing_writes.h"

namespace {

using dlgtest::DialogTest;

const QString kUnreadable = "Unable to read frames from AVI";

// errno's text as the log gives it.
std::string Reason(int error)
{
    return std::generic_category().message(error) + " (errno " + std::to_string(error) + ")";
}

// Makes every decode of the window's fetchers it is given to throw while armed.
class ThrowingDecodes {
public:
    FrameFetcher::DecodeObserver Observer()
    {
        return [this](const FrameRequest&) {
            if (const char* what = m_what.load())
                throw std::runtime_error(what);
        };
    }
    void Arm(const char* what) { m_what = what; }
    void Disarm() { m_what = nullptr; }

private:
    std::atomic<const char*> m_what{nullptr};
};

// Three 8 x 8 frames whose first chunk is a null chunk: frame 0 has no picture.
std::string VideoWithoutFirstPicture()
{
    avi_writer::VideoStream v;
    v.width = 8;
    v.height = 8;
    const std::string rows =
        avi_writer::PackRows(v, [](uint32_t x, uint32_t y) { return x * 0x1F00 + y; });
    const std::string path = fixtures::ScratchDir() + "/null_first_chunk.avi";
    EXPECT_TRUE(avi_writer::WriteBytes(path, avi_writer::Make(v, {{""}, {rows}, {rows}})));
    return path;
}

class FailureReasonsTest : public DialogTest {
protected:
    dlgtest::LogCapture log;
    int runsEnded = 0;
    ThrowingDecodes throwing;

    void SetUp() override
    {
        DialogTest::SetUp();
        dlg->SetDecodeObserver(throwing.Observer());
        QObject::connect(dlg.get(), &CConverterDlg::ConversionEnded, [this] { ++runsEnded; });
    }

    // Saves the frame on show as `name` in `dir`, and waits until it is done.
    void Save(const std::string& dir, const char* name)
    {
        prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), name));
        dlg->OnSaveFrame();
        EXPECT_TRUE(Settle());
    }

    // Converts frames start..end and waits for the run's end.
    void Convert(const char* start, const char* end)
    {
        dlg->m_editStartFrame->setText(start);
        dlg->m_editEndFrame->setText(end);
        const int before = runsEnded;
        dlg->OnStartConversion();
        ASSERT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > before; }));
    }
};

TEST_F(FailureReasonsTest, AFrameTheWindowCannotReadLogsTheDecodersReason)
{
    std::string detail;
    {
        auto stream = media::VideoStream::Open(dlgtest::Video100());
        ASSERT_TRUE(stream);
        auto source = media::FrameSource::Open(*stream);
        ASSERT_TRUE(source);
        ASSERT_FALSE(source->GetFrame(100));
        detail = source->LastError();
    }
    ASSERT_FALSE(detail.empty());
    ASSERT_TRUE(OpenAvi(dlgtest::Video100().c_str()));

    EXPECT_TRUE(dlg->ShowFrame(nullptr, 100, 25, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{kUnreadable});
    EXPECT_TRUE(log.Has("cannot read frame 100: " + detail)) << log.Text();
}

TEST_F(FailureReasonsTest, AFetchOrASaveThatThrowsShowsTheMessageAndLogsWhy)
{
    struct Case {
        const char* name;
        FrameRequest::Kind kind;
        const char* logged;
    } const cases[] = {
        {"show", FrameRequest::Kind::Show, "cannot read frame 50: the decoder ran out of memory"},
        {"step", FrameRequest::Kind::Step, "cannot read frame 1: the decoder ran out of memory"},
        {"save", FrameRequest::Kind::Save, "cannot read frame 0: the decoder ran out of memory"},
    };
    Open(dlgtest::Video100());
    ASSERT_EQ(dlg->m_editCurrentFrame->text(), "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        const std::string dir = fixtures::ScratchDir();
        throwing.Arm("the decoder ran out of memory");
        switch (c.kind) {
        case FrameRequest::Kind::Show:
            Scroll(TB_THUMBPOSITION, 50);
            break;
        case FrameRequest::Kind::Step:
            dlg->OnStepFrame(+1);
            EXPECT_TRUE(Settle());
            break;
        case FrameRequest::Kind::Save:
            Save(dir, "frame.tif");
            break;
        }
        throwing.Disarm();
        EXPECT_EQ(prompts.Texts(), std::vector<QString>{kUnreadable});
        EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        EXPECT_TRUE(dlgtest::FilesIn(dir).empty());
        EXPECT_EQ(dlg->m_editCurrentFrame->text(), "0");
        EXPECT_EQ(dlg->m_nCurrentFrame, 0u);
    }
}

TEST_F(FailureReasonsTest, ASaveThatCannotBeWrittenLogsErrno)
{
    Open(dlgtest::Video100());
    for (int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(error);
        prompts.messages.clear();
        const std::string dir = fixtures::ScratchDir();
        const std::string path = dir + "/frame.tif";
        {
            FailingWrites failing(error);
            Save(dir, "frame.tif");
        }
        EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Unable to write the TIFF file:\n" +
                                                        QString::fromStdString(path)});
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].type, platform::MB_ICONERROR);
        EXPECT_TRUE(log.Has("cannot write the still " + path + ": " + Reason(error))) << log.Text();
        EXPECT_TRUE(dlgtest::FilesIn(dir).empty());
    }
}

TEST_F(FailureReasonsTest, ABatchLogsTheReasonsBehindItsMessages)
{
    Open(dlgtest::Video100());
    const std::string out = fixtures::ScratchDir();
    struct Case {
        const char* name;
        std::string folder;
        int failWith;  // 0: writes go through
        int error;
    } const cases[] = {
        {"input/output error", out, EIO, EIO},
        {"no such folder", out + "/missing", 0, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        dlg->m_szOutputDir = c.folder;
        {
            std::optional<FailingWrites> failing;
            if (c.failWith != 0)
                failing.emplace(c.failWith);
            Convert("10", "40");
        }
        const std::string first = c.folder + "/00,00,00,10.tif";
        EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Unable to write the TIFF file:\n" +
                                                        QString::fromStdString(first)});
        EXPECT_TRUE(log.Has("cannot write the still " + first + ": " + Reason(c.error)))
            << log.Text();
    }

    // A frame the batch cannot fetch: its message, and the decoder's reason in the log.
    Open(VideoWithoutFirstPicture());
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(prompts.Texts().back(), kUnreadable);  // the window's own fetch of frame 0
    prompts.messages.clear();
    const std::vector<std::string> before = log.Lines();
    dlg->m_szOutputDir = out;
    Convert("0", "2");
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{kUnreadable});
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GT(lines.size(), before.size()) << log.Text();
    const std::string& logged = lines.back();
    const std::string prefix = "cannot read frame 0: ";
    EXPECT_EQ(logged.substr(0, prefix.size()), prefix) << log.Text();
    EXPECT_GT(logged.size(), prefix.size()) << "the decoder's reason is missing";
    EXPECT_EQ(logged.find("no reason given"), std::string::npos) << logged;
}

}  // namespace
