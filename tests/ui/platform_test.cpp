// The platform layer of the shell: the settings store, message boxes, file dialogs and the
// folder picker, on screen and through the test seam.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/profile/profile.h"
#include "platform/prompts/prompts.h"
#include "support/fixtures.h"
#include "support/qt_scripted_prompts.h"
#include "ui_support.h"

namespace {

// Builds the path where QSettings keeps user-scope native settings on Unix: $XDG_CONFIG_HOME, then
// the organisation folder "Orvanne", then the application name with ".conf".
std::string ConfigFile()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Orvanne/" +
           platform::ApplicationName().toStdString() + ".conf";
}

TEST(ApplicationName, IsTheProgramFilesOwnName)
{
    // Both checks must agree: the name is the executable's base name without its extension, here
    // "ui_tests".
    EXPECT_EQ(platform::ApplicationName(), "ui_tests");
    EXPECT_EQ(platform::ApplicationName(),
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

TEST(Profile, ReadsTheDefaultUntilAValueIsWrittenAndCreatesNothingOnReading)
{
    // The registry key becomes the organisation folder in ConfigFile's path, and the file is
    // removed so the reads start with nothing stored.
    platform::SetRegistryKey("Orvanne");
    std::filesystem::remove(ConfigFile());
    // With no value stored, whatever default is passed comes back unchanged, whether 0 or -7.
    EXPECT_EQ(platform::GetProfileInt("Stillcutter", "EULA", 0), 0);
    EXPECT_EQ(platform::GetProfileInt("Stillcutter", "EULA", -7), -7);
    // Reading alone must leave no settings file behind.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));

    ASSERT_TRUE(platform::WriteProfileInt("Stillcutter", "EULA", 32322));
    // The exact file text shows the section becomes an INI group and the entry a key.
    EXPECT_EQ(fixtures::ReadFile(ConfigFile()), "[Stillcutter]\nEULA=32322\n");
    EXPECT_EQ(platform::GetProfileInt("Stillcutter", "EULA", 0), 32322);

    // A value that is no number reads as the default.
    {
        // A raw QSettings with the same organisation and application names writes past the profile
        // API to store a non-numeric string.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Orvanne",
                      platform::ApplicationName());
        raw.setValue("Stillcutter/EULA", "accepted");
    }
    // "accepted" does not convert to an integer, so the default 5 is returned instead.
    EXPECT_EQ(platform::GetProfileInt("Stillcutter", "EULA", 5), 5);
    std::filesystem::remove(ConfigFile());
}

TEST(Profile, ReportsAFailedWrite)
{
    // The company's folder cannot be made: a file stands in its place.
    const std::string root = fixtures::ScratchDir();
    // A plain file named Orvanne in the scratch root stops the organisation folder from being
    // created.
    ASSERT_TRUE(fixtures::WriteFile(root + "/Orvanne", "not a folder"));
    // Redirects user-scope native settings to the scratch root for the write and read below only.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root));
    const bool written = platform::WriteProfileInt("Stillcutter", "EULA", 32322);
    // The read after the failed write gives the default 0, so nothing was kept in memory either.
    const int read = platform::GetProfileInt("Stillcutter", "EULA", 0);
    // The path is restored before any expectation runs, so later tests see the normal config
    // folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")));
    EXPECT_FALSE(written);
    EXPECT_EQ(read, 0);
}

TEST(Prompts, MessageBoxesCarryTheApplicationsNameAndType)
{
    ScriptedPrompts prompts;
    // The scripted answers are used in order, one per message box.
    prompts.messageAnswers = {platform::IDOK, platform::IDOK, platform::IDNO};
    EXPECT_EQ(platform::AfxMessageBox("Please stop the conversion first."), platform::IDOK);
    EXPECT_EQ(platform::AfxMessageBox("error", platform::MB_ICONERROR), platform::IDOK);
    EXPECT_EQ(platform::AfxMessageBox("Replace?", platform::MB_YESNO), platform::IDNO);
    ASSERT_EQ(prompts.messages.size(), 3u);
    for (const auto& m : prompts.messages)
        EXPECT_EQ(m.caption, "ui_tests");
    // A box asked for with no type is recorded as MB_OK.
    EXPECT_EQ(prompts.messages[0].type, platform::MB_OK);
    EXPECT_EQ(prompts.messages[1].type, platform::MB_ICONERROR);
}

TEST(Prompts, CallsFromAnotherThreadAreCarriedOutOnTheUserInterfaceThread)
{
    ScriptedPrompts prompts;
    bool onUiThread = false;
    // Records whether the prompt ran on the thread that owns the application object.
    prompts.onMessage = [&](const ScriptedPrompts::Message&) {
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    prompts.messageAnswers = {platform::IDYES};
    prompts.folderAnswers = {"/tmp"};
    int answer = 0;
    QString folder;
    bool done = false;
    // The worker calls both prompt functions; the seam must still see them, each answered from its
    // own scripted list.
    std::thread worker([&] {
        answer = platform::AfxMessageBox("From the worker", platform::MB_YESNO);
        folder = platform::BrowseForFolder(nullptr, "Pick", 0);
        done = true;
    });
    // WaitUntil runs before join, which leaves the main thread free to carry out the prompts the
    // worker hands over; joining first would block the thread those calls are carried out on.
    EXPECT_TRUE(uitest::WaitUntil([&] { return done; }));
    worker.join();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(answer, platform::IDYES);
    EXPECT_EQ(folder, "/tmp");
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{"From the worker"});
    EXPECT_EQ(prompts.folderTitles, std::vector<QString>{"Pick"});
}

// The real message box, with no seam installed.
TEST(Prompts, TheRealMessageBoxIsCaptionedAndOwnedAndAnswered)
{
    // Each case pairs a box type and the button clicked with the icon and the return value
    // expected.
    struct Case {
        const char* name;
        unsigned type;
        QMessageBox::StandardButton click;
        QMessageBox::Icon icon;
        int result;
    };
    const Case cases[] = {
        {"ok", platform::MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, platform::IDOK},
        {"error", platform::MB_ICONERROR, QMessageBox::Ok, QMessageBox::Critical, platform::IDOK},
        {"yes", platform::MB_YESNO, QMessageBox::Yes, QMessageBox::NoIcon, platform::IDYES},
        {"no", platform::MB_YESNO, QMessageBox::No, QMessageBox::NoIcon, platform::IDNO},
    };
    // A shown dialog is made the prompt owner, so each real box should get it as its parent
    // widget.
    QDialog owner;
    owner.show();
    platform::SetPromptOwner(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text;
        QWidget* parent = nullptr;
        QMessageBox::Icon icon = QMessageBox::Information;
        // The answerer inspects the modal box, then clicks the case's button; for "no", MB_YESNO
        // with No clicked must return IDNO.
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            text = box->text();
            parent = box->parentWidget();
            icon = box->icon();
            box->button(c.click)->click();
        });
        EXPECT_EQ(platform::AfxMessageBox("The text", c.type), c.result);
        EXPECT_EQ(answerer.answered, 1);
        EXPECT_EQ(title, "ui_tests");
        EXPECT_EQ(text, "The text");
        EXPECT_EQ(parent, &owner);
        EXPECT_EQ(icon, c.icon);
    }
    // The owner is cleared before it goes out of scope, so later prompts are not parented to it.
    platform::SetPromptOwner(nullptr);

    // Esc dismisses an OK box as OK.
    uitest::ModalAnswerer escape([](QWidget* window) { uitest::PressKey(window, Qt::Key_Escape); });
    // With no type given the box is an OK box, and Escape answers it as IDOK.
    EXPECT_EQ(platform::AfxMessageBox("Esc"), platform::IDOK);
    EXPECT_EQ(escape.answered, 1);
}

TEST(Prompts, TheRealFileDialogsAnswerWithTheChosenNameAndTellWhetherTheyAsked)
{
    const QString dir = QString::fromStdString(fixtures::ScratchDir());
    ASSERT_TRUE(fixtures::WriteFile((dir + "/old.tif").toStdString(), "x"));

    struct Case {
        const char* name;
        bool open;
        QString file;
        bool expectAsked;
    };
    // Only old.tif was created beforehand, so only "save over" should bring up the overwrite
    // question.
    const Case cases[] = {
        {"open", true, "clip.avi", false},
        {"save new", false, "new.tif", false},
        {"save over", false, "old.tif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        int questions = 0;
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            // The file dialog's own overwrite question comes to the same answerer as a QMessageBox
            // and is answered Yes.
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                ++questions;  // the dialog's own overwrite question
                box->button(QMessageBox::Yes)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            mode = dialog->acceptMode();
            // Points the dialog at the scratch folder so the typed name is resolved there.
            dialog->setDirectory(dir);
            // Typed into the name box, as the user does (selectFile leaves a box with the
            // focus alone).
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            name->setText(c.file);
            static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept
        });
        platform::FileDialogRequest request;
        request.open = c.open;
        // Each filter matches the extension of the name typed for its case.
        request.filter = c.open ? "AVI Files (*.avi)" : "TIFF (*.tif)";
        const platform::FileDialogResult r = platform::RunFileDialog(request);
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(title, c.open ? "Open" : "Save As");
        EXPECT_EQ(mode, c.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        EXPECT_EQ(r.fileName, c.file);
        // Canonical paths are compared because the dialog may give the folder in another spelling,
        // such as through a symbolic link.
        EXPECT_EQ(QFileInfo(r.folder).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());
        EXPECT_EQ(r.pathName, r.folder + "/" + c.file);
        // askedOverwrite is true only when the chosen file already existed, that is the "save
        // over" case.
        EXPECT_EQ(r.askedOverwrite, c.expectAsked);
        EXPECT_EQ(questions, c.expectAsked ? 1 : 0);
    }

    // Cancelled.
    uitest::ModalAnswerer cancel([](QWidget* window) { static_cast<QDialog*>(window)->reject(); });
    // A default request that is rejected comes back not accepted.
    EXPECT_FALSE(platform::RunFileDialog({}).accepted);
}

// The save dialog starts on the filter asked for, and tells which one was in force when the
// name was confirmed.
TEST(Prompts, TheRealSaveDialogStartsOnTheSelectedFilterAndTellsTheOneChosen)
{
    const QString dir = QString::fromStdString(fixtures::ScratchDir());
    QString startedOn;
    uitest::ModalAnswerer answerer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_TRUE(dialog);
        // Captures the filter in force when the dialog opened, expected to be the request's
        // selectedFilter.
        startedOn = dialog->selectedNameFilter();
        dialog->setDirectory(dir);
        // The filter is switched to JPEG before accepting, so the result must report JPEG, not the
        // starting PNG.
        dialog->selectNameFilter("JPEG (*.jpg *.jpeg)");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText("still");
        static_cast<QDialog*>(dialog)->accept();
    });
    platform::FileDialogRequest request;
    request.open = false;
    // Filters are separated by ";;" as QFileDialog expects.
    request.filter = "TIFF (*.tif *.tiff);;PNG (*.png);;JPEG (*.jpg *.jpeg)";
    request.selectedFilter = "PNG (*.png)";
    const platform::FileDialogResult r = platform::RunFileDialog(request);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(startedOn, "PNG (*.png)");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.fileName, "still");  // no extension is added by the dialog
    EXPECT_EQ(r.selectedFilter, "JPEG (*.jpg *.jpeg)");
}

TEST(Prompts, TheRealFolderPickerShowsItsTitleAndGivesTheFolder)
{
    const QString dir = QString::fromStdString(fixtures::ScratchDir());
    QString title;
    uitest::ModalAnswerer answerer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        // The folder to be returned is the directory the dialog shows when accepted.
        dialog->setDirectory(dir);
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString chosen =
        platform::BrowseForFolder(nullptr, "Choose a directory to put the TIFF files in.", 0);
    EXPECT_EQ(title, "Choose a directory to put the TIFF files in.");
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(dir).canonicalFilePath());

    uitest::ModalAnswerer cancel([](QWidget* window) { static_cast<QDialog*>(window)->reject(); });
    // A cancelled folder picker gives an empty QString.
    EXPECT_EQ(platform::BrowseForFolder(nullptr, "Pick", 0), QString());
}

}  // namespace
