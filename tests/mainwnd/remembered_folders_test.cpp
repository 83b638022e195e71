// The folders the window remembers from one run to the next: the output folder, and where the
// Open dialog starts. A folder that has gone or cannot be written is forgotten quietly; a store
// that cannot be written loses only the memory.
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dialog_harness.h"
#include "mainwnd/default_output_dir.h"
#include "mainwnd/remembered_folders.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

class RememberedFoldersTest : public DialogTest {
protected:
    // A new window, as at the program's next start.
    void Restart()
    {
        dlg = std::make_unique<CConverterDlg>();
        dlg->show();
    }

    // Picks `folder` with Set Output Directory (a file must have been chosen first).
    void PickOutputFolder(const std::string& folder)
    {
        prompts.folderAnswers.push_back(QString::fromStdString(folder));
        dlg->OnSetOutputDir();
    }

    // Runs Open AVI, cancelled, and returns the folder its dialog started in.
    QString OpenDialogStart()
    {
        prompts.fileRequests.clear();
        dlg->OnOpenAvi();
        EXPECT_EQ(prompts.fileRequests.size(), 1u);
        return prompts.fileRequests.empty() ? QString("?") : prompts.fileRequests[0].directory;
    }
};

// A folder this process cannot write into: one made read-only, or (for root, who writes into
// that too) a folder of the kernel's that nobody writes into.
std::string UnwritableFolder()
{
    const std::string mine = fixtures::ScratchDir() + "/read-only";
    fs::create_directory(mine);
    ::chmod(mine.c_str(), 0555);
    for (const std::string& folder : {mine, std::string("/proc/1")})
        if (::access(folder.c_str(), W_OK) != 0)
            return folder;
    return "";
}

TEST_F(RememberedFoldersTest, TheOutputFolderComesBackWhileItCanBeWritten)
{
    Open(dlgtest::Video100());
    // A comma and a space in the name: stills' names have commas, and so may their folders.
    const std::string picked = fixtures::ScratchDir() + "/stills, first";
    fs::create_directory(picked);
    PickOutputFolder(picked);
    EXPECT_EQ(dlg->m_szOutputDir, picked);

    Restart();
    EXPECT_EQ(dlg->m_szOutputDir, picked);
    // It is where a run writes and where the save dialog starts.
    Open(dlgtest::Video100());
    EXPECT_EQ(dlg->m_editOutputDir->text(), QString::fromStdString(picked));
    prompts.fileRequests.clear();
    dlg->OnSaveFrame();  // cancelled
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_FALSE(prompts.fileRequests[0].open);
    EXPECT_EQ(prompts.fileRequests[0].directory, QString::fromStdString(picked));

    // A cancelled picker keeps what is remembered.
    dlg->OnSetOutputDir();
    Restart();
    EXPECT_EQ(dlg->m_szOutputDir, picked);

    // Gone, no longer a folder, not writable, not absolute: the default, silently.
    const std::string gone = fixtures::ScratchDir() + "/gone";
    fs::create_directory(gone);
    const std::string file = fixtures::ScratchDir() + "/a-file";
    ASSERT_TRUE(fixtures::WriteFile(file, "x"));
    const std::string unwritable = UnwritableFolder();
    ASSERT_FALSE(unwritable.empty()) << "no folder this process cannot write into";
    for (const std::string& folder : {gone, file, unwritable, std::string("relative")}) {
        SCOPED_TRACE(folder);
        RememberOutputDir(folder);
        if (folder == gone)
            fs::remove(gone);
        prompts.messages.clear();
        Restart();
        EXPECT_EQ(dlg->m_szOutputDir, DefaultOutputDir());
        EXPECT_TRUE(prompts.messages.empty());
    }
}

TEST_F(RememberedFoldersTest, TheOpenDialogStartsInTheFolderOfTheFileOpenedLast)
{
    const std::string folder = fixtures::ScratchDir() + "/takes, 2026";
    fs::create_directory(folder);
    const std::string take = folder + "/take.avi";
    fs::copy_file(dlgtest::Video100(), take);
    const std::string broken = fixtures::ScratchDir() + "/broken.avi";
    ASSERT_TRUE(fixtures::WriteFile(broken, "RIFF? no."));

    Open(take);
    ASSERT_TRUE(dlg->m_bAviOpen);
    Restart();
    EXPECT_EQ(OpenDialogStart(), QString::fromStdString(folder));

    // A file that could not be opened, or a given one that was refused, moves nothing.
    Open(broken);
    ASSERT_FALSE(dlg->m_bAviOpen);
    dlg->OpenGivenFile(QString::fromStdString(fixtures::ScratchDir() + "/notes.txt"));
    EXPECT_EQ(OpenDialogStart(), QString::fromStdString(folder));

    // A given file counts as an opened one.
    dlg->OpenGivenFile(QString::fromStdString(dlgtest::Video250()));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(dlg->m_bAviOpen);
    const QString fixtures = QFileInfo(QString::fromStdString(dlgtest::Video250())).absolutePath();
    EXPECT_EQ(OpenDialogStart(), fixtures);

    // The folder gone: the dialog starts where it would without memory.
    Open(take);
    fs::remove_all(folder);
    Restart();
    EXPECT_EQ(OpenDialogStart(), "");
}

// The store cannot be written: nothing is said, nothing comes back, and every still is written.
TEST_F(RememberedFoldersTest, AStoreThatCannotBeWrittenLosesOnlyTheMemory)
{
    const std::string unwritable = UnwritableFolder();
    ASSERT_FALSE(unwritable.empty()) << "no folder this process cannot write into";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(unwritable + "/config"));
    Restart();
    const std::string before = dlg->m_szOutputDir;
    Open(dlgtest::Video100());
    const std::string out = fixtures::ScratchDir();
    PickOutputFolder(out);
    EXPECT_EQ(dlg->m_szOutputDir, out);
    dlg->m_editStartFrame->setText("0");
    dlg->m_editEndFrame->setText("2");
    dlg->OnStartConversion();
    EXPECT_TRUE(dlgtest::WaitUntil([this] { return !dlg->m_bConverting; }));
    EXPECT_EQ(dlgtest::FilesIn(out),
              (std::vector<std::string>{"00,00,00,00.tif", "00,00,00,01.tif", "00,00,00,02.tif"}));
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(out), "one.tif"));
    dlg->OnSaveFrame();
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(fs::exists(out + "/one.tif"));
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{});

    Restart();
    EXPECT_EQ(dlg->m_szOutputDir, before);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")));
}

}  // namespace
