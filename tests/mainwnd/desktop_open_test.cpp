// Files that reach the window from the desktop: named on the command line or dropped on it.
// Both go the way of Open AVI without its file dialog. And the reason of a failed open, under
// its message, as the command line words it.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

#include "dialog_harness.h"
#include "mainwnd/dropped_file.h"
#include "support/avi_writer.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

const QString kUnreadable = "Unable to read the selected file.";
const QString kWrongExtension =
    "Please select a file with \"avi\", \"mp4\", \"m4v\", \"mov\", \"3gp\", \"3g2\", \"mkv\", \"webm\", "
    "\"mxf\", \"wmv\", \"asf\", \"ts\", \"mts\", \"m2ts\", \"mpg\", \"mpeg\", \"vob\", \"mod\", \"tod\", \"dv\" or \"dif\" "
    "extension.";

class DesktopOpenTest : public DialogTest {
protected:
    // Opens `path` as a file given on the command line or dropped is opened, with frame 0 on
    // show.
    void Give(const QString& path)
    {
        dlg->OpenGivenFile(path);
        EXPECT_TRUE(Settle());
    }

    // Drags `data` over the window's centre and drops it there; true when the window took
    // the drag (the pointer then says a drop would be taken). What the drop opens, it opens
    // at the next turn of the event loop.
    bool Drop(const QMimeData& data)
    {
        const QPointF centre = QRectF(dlg->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &enter);
        const bool taken = enter.isAccepted();
        if (taken) {
            QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dlg.get(), &drop);
        }
        return taken;
    }

    // Handles events until the input box names `name`, and frame 0 of it is on show.
    bool Opened(const QString& name)
    {
        return dlgtest::WaitUntil([&] {
            return dlg->m_bAviOpen && dlg->m_editInputFile->text() == name && dlg->FramesSettled();
        });
    }

    static QMimeData* Urls(const QList<QUrl>& urls)
    {
        auto* data = new QMimeData;  // owned by the caller's unique_ptr
        data->setUrls(urls);
        return data;
    }
};

TEST_F(DesktopOpenTest, AGivenFileOpensAsOpenAviOpensIt)
{
    const std::string dir = fixtures::ScratchDir();
    fs::copy_file(dlgtest::Video100(), dir + "/take.avi");
    fs::create_directory(dir + "/folder.avi");
    fs::create_directory(dir + "/folder");
    ASSERT_TRUE(fixtures::WriteFile(dir + "/notes.txt", "text"));

    // A relative name is taken from the current directory, and recorded whole.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir));
    dlg->OpenWhenShown("take.avi");  // opened once the event loop runs
    EXPECT_FALSE(dlg->m_bAviOpen);
    EXPECT_TRUE(Opened("take.avi"));
    QDir::setCurrent(before);
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(dlg->m_strAviPath, QString::fromStdString(dir + "/take.avi"));
    EXPECT_EQ(dlg->m_editInputFile->text(), "take.avi");
    EXPECT_EQ(dlg->m_editFrameWidth->text(), "320");
    EXPECT_EQ(dlg->m_editTotalFrames->text(), "99");
    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "0");
    EXPECT_FALSE(ConverterDlgTestAccess::OnScreen(*dlg).isNull());  // frame 0 on show
    EXPECT_TRUE(prompts.fileRequests.empty());  // no file dialog on the way

    // What is not an AVI file: Open AVI's messages, and the open video is closed first.
    const struct {
        const char* name;
        QString message;
    } refused[] = {
        {"missing.avi", kUnreadable},
        {"folder.avi", kUnreadable},
        {"folder", "Invalid file name."},
        {"notes.txt", kWrongExtension},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        Give(QString::fromStdString(dir + "/" + r.name));
        ASSERT_FALSE(prompts.messages.empty());
        EXPECT_EQ(prompts.messages.back().text, r.message);
        EXPECT_FALSE(dlg->m_bAviOpen);
        prompts.messages.clear();
    }

    // During a run: only the message, the open video stays.
    Give(QString::fromStdString(dir + "/take.avi"));
    ASSERT_TRUE(dlg->m_bAviOpen);
    dlg->m_bConverting = true;
    Give(QString::fromStdString(dir + "/notes.txt"));
    dlg->m_bConverting = false;
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Please stop the conversion first."});
    EXPECT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(dlg->m_editInputFile->text(), "take.avi");
}

TEST_F(DesktopOpenTest, ADropOfOneLocalFileOpensItAndOtherDropsAreNotTaken)
{
    const std::string dir = fixtures::ScratchDir();
    fs::copy_file(dlgtest::Video100(), dir + "/first.avi");
    fs::copy_file(dlgtest::Video250(), dir + "/second.avi");
    const QUrl first = QUrl::fromLocalFile(QString::fromStdString(dir + "/first.avi"));
    const QUrl second = QUrl::fromLocalFile(QString::fromStdString(dir + "/second.avi"));

    std::unique_ptr<QMimeData> one(Urls({first}));
    EXPECT_TRUE(Drop(*one));
    ASSERT_TRUE(Opened("first.avi"));

    // A second drop replaces the open file.
    std::unique_ptr<QMimeData> other(Urls({second}));
    EXPECT_TRUE(Drop(*other));
    ASSERT_TRUE(Opened("second.avi"));
    EXPECT_EQ(dlg->m_editTotalFrames->text(), "249");

    // Several files, a remote one, plain text: not taken, nothing changes, nothing is said.
    std::unique_ptr<QMimeData> both(Urls({first, second}));
    std::unique_ptr<QMimeData> remote(Urls({QUrl("https://example.org/take.avi")}));
    auto text = std::make_unique<QMimeData>();
    text->setText(QString::fromStdString(dir + "/first.avi"));
    for (const QMimeData* data : {both.get(), remote.get(), text.get()}) {
        SCOPED_TRACE(data->formats().join(' ').toStdString());
        EXPECT_FALSE(Drop(*data));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg->m_bAviOpen);
        EXPECT_EQ(dlg->m_editInputFile->text(), "second.avi");
    }
    EXPECT_TRUE(prompts.messages.empty());

    // During a run the drop is taken, and refused with Open AVI's message.
    dlg->m_bConverting = true;
    EXPECT_TRUE(Drop(*one));
    EXPECT_TRUE(dlgtest::WaitUntil([this] { return !prompts.messages.empty(); }));
    dlg->m_bConverting = false;
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Please stop the conversion first."});
    EXPECT_EQ(dlg->m_editInputFile->text(), "second.avi");

    // The boxes leave drops to the window, so that a drop anywhere on it opens the file.
    for (QLineEdit* edit : dlg->findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->acceptDrops()) << edit->objectName().toStdString();
    EXPECT_TRUE(dlg->acceptDrops());
}

TEST(DroppedFile, IsTheOneLocalFileOfADrop)
{
    QMimeData none;
    EXPECT_EQ(DroppedFile(&none), "");
    EXPECT_EQ(DroppedFile(nullptr), "");
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile("/tmp")});
    EXPECT_EQ(DroppedFile(&folder), "/tmp");  // taken; the open's checks refuse it
    QMimeData spaced;
    spaced.setUrls({QUrl("file:///tmp/a%20b,c.avi")});
    EXPECT_EQ(DroppedFile(&spaced), "/tmp/a b,c.avi");
}

// The reason of a failed open is the message's detail, worded as the command line words it for
// the same file (and kept in the log).
TEST_F(DesktopOpenTest, AFailedOpenSaysWhyUnderItsMessage)
{
    const std::string dir = fixtures::ScratchDir();
    const std::string notAvi = dir + "/fake.avi";
    ASSERT_TRUE(fixtures::WriteFile(notAvi, "RIFF? no."));
    avi_writer::VideoStream v;
    v.width = 24;
    v.height = 16;
    v.compression = 0x5A5A5A5A;  // "ZZZZ": no decoder knows it
    v.handler = 0x5A5A5A5A;
    const std::string unknownCodec = dir + "/unknown_codec.avi";
    ASSERT_TRUE(avi_writer::WriteBytes(unknownCodec, avi_writer::Make(v, {{std::string(100, 'x')}})));
    const std::string noFrames = dir + "/noframes.avi";
    avi_writer::VideoStream none;
    none.width = 8;
    none.height = 8;
    ASSERT_TRUE(avi_writer::WriteBytes(noFrames, avi_writer::Make(none, {})));

    struct Case {
        std::string path;
        const char* starts;  // how the reason begins after the path
        bool cliSaysSame;    // the command line's convert gives this very line
    } const cases[] = {
        {notAvi, "'", true},
        {dir + "/missing.avi", "'", true},
        {unknownCodec, "cannot decode the video stream of '", true},
        {noFrames, "'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dlgtest::LogCapture log;
        prompts.messages.clear();
        Open(c.path);
        ASSERT_FALSE(prompts.messages.empty());
        const ScriptedPrompts::Message& shown = prompts.messages.back();
        EXPECT_EQ(shown.text, kUnreadable);
        const std::string detail = shown.detail.toStdString();
        EXPECT_EQ(detail.rfind(c.starts + c.path + "'", 0), 0u) << detail;
        EXPECT_EQ(detail.find('\n'), std::string::npos);
        EXPECT_TRUE(log.Has(detail)) << log.Text();
        EXPECT_EQ(dlg->LastOpenFailure(), shown.detail);
        if (!c.cliSaysSame) {
            EXPECT_EQ(detail, "'" + c.path + "' has no frames");
            continue;
        }
        // The command line's message for the same file (its standard error alone).
        std::string said;
        fixtures::Run(std::string("(" STILLCUTTER_BUILD_DIR "/stillcutter-cli convert '") + c.path +
                          "' '" + dir + "' 2>&1 >/dev/null)",
                      &said);
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        EXPECT_EQ(said, "stillcutter-cli: " + detail);
    }
    // Other messages have no detail.
    Open(dlgtest::Video100());
    prompts.messages.clear();
    dlg->m_bConverting = true;
    dlg->OnOpenAvi();
    dlg->m_bConverting = false;
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].detail.isEmpty());
}

}  // namespace
