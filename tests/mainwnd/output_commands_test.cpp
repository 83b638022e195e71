// Set Output Directory and Save Just This Frame.
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "dialog_harness.h"
#include "stills/write_tiff.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

class OutputCommandsTest : public DialogTest {};

// Before any file is open, both commands refuse with the same message. During a run they refuse
// with another; m_bConverting is set by hand and cleared straight after so the rest of the test
// sees no run.
TEST_F(OutputCommandsTest, BothCommandsRefuseDuringARunAndBeforeAFileIsChosen)
{
    dlg->OnSetOutputDir();
    dlg->OnSaveFrame();
    EXPECT_EQ(prompts.Texts(), (std::vector<QString>{"You must select an AVI file first.",
                                                     "You must select an AVI file first."}));
    Open(dlgtest::Video100());
    prompts.messages.clear();
    dlg->m_bConverting = true;
    dlg->OnSetOutputDir();
    dlg->OnSaveFrame();
    dlg->m_bConverting = false;
    EXPECT_EQ(prompts.Texts(), (std::vector<QString>{"Please stop the conversion first.",
                                                     "Please stop the conversion first."}));
    EXPECT_TRUE(prompts.folderTitles.empty());
    // No folder dialog was opened, and the only file dialog was the one Open used.
    EXPECT_EQ(prompts.fileRequests.size(), 1u);  // the Open AVI one
}

TEST_F(OutputCommandsTest, TheChosenFolderIsKeptWholeAndACancelKeepsIt)
{
    Open(dlgtest::Video100());
    // 305 characters in all, so a folder longer than 255 must come back unshortened.
    const std::string longFolder = "/tmp/" + std::string(300, 'd');  // longer than 255
    prompts.folderAnswers.push_back(QString::fromStdString(longFolder));
    dlg->OnSetOutputDir();
    EXPECT_EQ(dlg->m_szOutputDir, longFolder);
    EXPECT_EQ(dlg->m_editOutputDir->text(), QString::fromStdString(longFolder));

    // The box is emptied by hand before the cancelled choice. It shows the folder again
    // afterwards, so the command rewrites the box from m_szOutputDir even when nothing is chosen.
    dlg->m_editOutputDir->setText("");
    dlg->OnSetOutputDir();  // cancelled
    EXPECT_EQ(dlg->m_szOutputDir, longFolder);
    EXPECT_EQ(dlg->m_editOutputDir->text(), QString::fromStdString(longFolder));

    EXPECT_EQ(prompts.folderTitles,
              (std::vector<QString>{"Choose a directory to put the TIFF files in.",
                                    "Choose a directory to put the TIFF files in."}));
    EXPECT_TRUE(prompts.messages.empty());
}

// These strings must match the dialog's filters exactly. The save dialog's filter is these four
// joined by ";;" in this order.
const QString kTiff = "TIFF (*.tif *.tiff)";
const QString kDeflate = "TIFF, Deflate (*.tif *.tiff)";
const QString kPng = "PNG (*.png)";
const QString kJpeg = "JPEG (*.jpg *.jpeg)";
const QString kExtensionMessage = "Please specify a file with \"tif\", \"tiff\", \"png\", \"jpg\" or \"jpeg\" extension.";

using stills::StillFormatId;

// The saves the window's fetcher is asked for, as it starts on them.
class SaveRequests {
public:
    // Only Save requests are kept. The lambda holds this, so the SaveRequests object must outlive
    // the fetcher's use of it; here it is a fixture member.
    FrameFetcher::DecodeObserver Observer()
    {
        return [this](const FrameRequest& request) {
            if (request.kind != FrameRequest::Kind::Save)
                return;
            // The mutex lets the observer add requests while Take runs on another thread.
            std::lock_guard lock(m_mutex);
            m_saves.push_back(request);
        };
    }
    std::vector<FrameRequest> Take()
    {
        std::lock_guard lock(m_mutex);
        // std::exchange empties the list, so each Take returns only the requests made since the
        // previous one.
        return std::exchange(m_saves, {});
    }

private:
    std::mutex m_mutex;
    std::vector<FrameRequest> m_saves;
};

class SaveFrameTest : public DialogTest {
protected:
    SaveRequests requests;

    void SetUp() override
    {
        DialogTest::SetUp();
        // Installed right after the base SetUp creates the dialog, before any test step can start
        // a save.
        dlg->SetDecodeObserver(requests.Observer());
    }

    struct Saved {
        std::vector<QString> messages;
        std::vector<std::string> files;
        std::optional<stills::StillSettings> still;  // the request's, when one was made
        std::string dir;                             // the folder saved into
    };
    // Save Just This Frame into a new folder, `typed` confirmed with `filter` (empty: the one
    // the dialog started on).
    Saved Save(const QString& typed, const QString& filter = {})
    {
        // A new folder for each save, so FilesIn lists only this save's file.
        const std::string dir = fixtures::ScratchDir();
        prompts.messages.clear();
        // The third argument false says the file dialog did not ask about replacing; nothing can
        // exist yet in a new folder.
        prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), typed, false, filter));
        dlg->OnSaveFrame();
        EXPECT_TRUE(Settle());
        Saved saved{prompts.Texts(), dlgtest::FilesIn(dir), std::nullopt, dir};
        const std::vector<FrameRequest> asked = requests.Take();
        // A refused name makes no request, and an accepted one makes exactly one.
        EXPECT_LE(asked.size(), 1u);
        if (!asked.empty()) {
            // The fetcher was asked to write the very name found on disk: folder, a slash and the
            // one file written.
            EXPECT_EQ(asked[0].fileName, dir + "/" + saved.files.at(0));
            saved.still = asked[0].still;
        }
        // Only a plain TIFF without provenance has a fixed size: what TiffFileSize gives for 320 x
        // 240. Deflate, PNG, JPEG and provenance text make sizes that vary.
        if (!saved.files.empty() && saved.still && saved.still->format == StillFormatId::Tiff && !saved.still->provenance) {
            EXPECT_EQ(fs::file_size(dir + "/" + saved.files[0]), TiffFileSize(320, 240));
        }
        return saved;
    }
};

// The name decides the format, the filter chosen decides a name without extension and between
// the two TIFFs; any other extension is refused with the registry's extensions.
TEST_F(SaveFrameTest, TheNameAndTheChosenFilterDecideTheFormat)
{
    // The extension typed wins over the filter: "frame.Tif" with PNG chosen is still a TIFF. The
    // filter only decides a bare name, or Deflate for a .tif name. Only the last dot counts, so
    // "my.tif.frame", "frame." and "take.2" are all refused.
    struct Case {
        const char* typed;
        QString filter;       // empty: the one the dialog started on (the options' TIFF)
        const char* written;  // null: refused with the extension message
        StillFormatId format;
    } const cases[] = {
        {"frame", {}, "frame.tif", StillFormatId::Tiff},
        {"frame", kDeflate, "frame.tif", StillFormatId::TiffDeflate},
        {"frame", kPng, "frame.png", StillFormatId::Png},
        {"frame", kJpeg, "frame.jpg", StillFormatId::Jpeg},
        {"frame.TIF", {}, "frame.TIF", StillFormatId::Tiff},
        {"frame.Tif", kPng, "frame.Tif", StillFormatId::Tiff},
        {"frame.tiff", kDeflate, "frame.tiff", StillFormatId::TiffDeflate},
        {"my.frame.tif", {}, "my.frame.tif", StillFormatId::Tiff},
        {"frame.png", {}, "frame.png", StillFormatId::Png},
        {"frame.PNG", kJpeg, "frame.PNG", StillFormatId::Png},
        {"frame.jpeg", kTiff, "frame.jpeg", StillFormatId::Jpeg},
        {"frame.bmp", {}, nullptr, {}},
        {"frame.", kPng, nullptr, {}},
        {"take.2", {}, nullptr, {}},
        {"my.tif.frame", {}, nullptr, {}},
        {"frame.ti", {}, nullptr, {}},
        {"frame.tifx", {}, nullptr, {}},
    };
    Open(dlgtest::Video100());
    // With 100 frames and a slider maximum of 100, thumb position 30 is frame 30.
    Scroll(TB_THUMBPOSITION, 30);
    ASSERT_EQ(dlg->m_nCurrentFrame, 30u);
    // Checked after every save, so no save may leave the working folder changed.
    const std::string cwd = fs::current_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (" with " + c.filter.toStdString()));
        const Saved saved = Save(c.typed, c.filter);
        if (c.written) {
            EXPECT_TRUE(saved.messages.empty());
            EXPECT_EQ(saved.files, std::vector<std::string>{c.written});
            ASSERT_TRUE(saved.still);
            EXPECT_EQ(saved.still->format, c.format);
        } else {
            EXPECT_EQ(saved.messages, std::vector<QString>{kExtensionMessage});
            EXPECT_TRUE(saved.files.empty());
            EXPECT_FALSE(saved.still);
        }
        EXPECT_EQ(fs::current_path().string(), cwd);
    }
    // The last file request shows the save dialog started on plain TIFF with all four filters
    // offered.
    const platform::FileDialogRequest& asked = prompts.fileRequests.back();
    EXPECT_FALSE(asked.open);
    EXPECT_EQ(asked.filter, kTiff + ";;" + kDeflate + ";;" + kPng + ";;" + kJpeg);
    EXPECT_EQ(asked.selectedFilter, kTiff);
    // Saving never moves the current frame.
    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "30");
}

// The Picture Options' format is the one the dialog starts on, and decides between the TIFFs
// when the filter chosen is no TIFF; its quality goes with the request.
TEST_F(SaveFrameTest, TheOptionsFormatComesFirstAndItsSettingsGoWithTheSave)
{
    // The options are set before Open. The dialog then starts on the Deflate filter, and a bare
    // name or a .tif name with a non-TIFF filter becomes TiffDeflate. Only the plain TIFF filter
    // picks plain TIFF.
    dlg->m_picture.still.format = StillFormatId::TiffDeflate;
    dlg->m_picture.still.quality = 70;
    Open(dlgtest::Video100());
    struct Case {
        const char* typed;
        QString filter;
        const char* written;
        StillFormatId format;
    } const cases[] = {
        {"frame", {}, "frame.tif", StillFormatId::TiffDeflate},
        {"frame.tif", {}, "frame.tif", StillFormatId::TiffDeflate},
        {"frame.tif", kPng, "frame.tif", StillFormatId::TiffDeflate},
        {"frame.tif", kTiff, "frame.tif", StillFormatId::Tiff},  // a TIFF chosen is taken
        {"frame.jpg", {}, "frame.jpg", StillFormatId::Jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (" with " + c.filter.toStdString()));
        const Saved saved = Save(c.typed, c.filter);
        EXPECT_TRUE(saved.messages.empty());
        EXPECT_EQ(saved.files, std::vector<std::string>{c.written});
        ASSERT_TRUE(saved.still);
        EXPECT_EQ(saved.still->format, c.format);
        // Quality 70 goes with every request, TIFF ones included.
        EXPECT_EQ(saved.still->quality, 70);
        EXPECT_EQ(prompts.fileRequests.back().selectedFilter, kDeflate);
    }
}

// With 16 bits a sample a JPEG name is refused: JPEG holds 8.
TEST_F(SaveFrameTest, AJpegOfSixteenBitStillsIsRefused)
{
    // With 16 bits a sample the still layout is Rgb48. A JPEG name gets its own message, not the
    // extension message, while PNG is still written.
    dlg->m_picture.options.depth = 16;
    Open(dlgtest::Video100());
    ASSERT_EQ(dlg->m_stillLayout, pixels::FrameLayout::Rgb48);
    Saved saved = Save("frame.jpg");
    EXPECT_EQ(saved.messages, std::vector<QString>{"JPEG stills have 8 bits a sample: turn \"16 bits a sample\" "
                                                   "off in Picture Options to save this frame as JPEG."});
    EXPECT_TRUE(saved.files.empty());
    EXPECT_FALSE(saved.still);
    saved = Save("frame", kPng);
    EXPECT_TRUE(saved.messages.empty());
    EXPECT_EQ(saved.files, std::vector<std::string>{"frame.png"});
}

// With "Write where each still came from" the saved still carries the same words as
// stillcutter-cli's --provenance: the same file, byte for byte, in every format that has text.
TEST_F(SaveFrameTest, WhereAStillCameFromIsWrittenAsTheCommandLineWritesIt)
{
    dlg->m_picture.still.provenance = true;
    Open(dlgtest::Video100());
    for (const char* name : {"frame.png", "frame.jpg", "frame.tif"}) {
        SCOPED_TRACE(name);
        const Saved saved = Save(name);
        ASSERT_EQ(saved.files, std::vector<std::string>{name});
        ASSERT_TRUE(saved.still && saved.still->provenance);
        const std::string cli = fixtures::ScratchDir() + "/" + name;
        // The command line is given the dialog's current frame, which is 0 here since nothing was
        // scrolled. The stills must match byte for byte, and frame 0's timecode "00,00,00,00" must
        // appear in the file.
        ASSERT_EQ(fixtures::Run(std::string(STILLCUTTER_BUILD_DIR "/stillcutter-cli frame -q --provenance '") +
                                dlgtest::Video100() + "' " + std::to_string(dlg->m_nCurrentFrame) + " '" + cli + "'"),
                  0);
        const std::string written = fixtures::ReadFile(saved.dir + "/" + name);
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written, fixtures::ReadFile(cli));
        EXPECT_NE(written.find("Timecode: 00,00,00,00"), std::string::npos);
    }
}

TEST_F(OutputCommandsTest, AsksBeforeReplacingAFileTheDialogDidNotAskAbout)
{
    Open(dlgtest::Video100());
    const std::string dir = fixtures::ScratchDir();
    const QString qdir = QString::fromStdString(dir);
    const std::string old = "old content";
    struct Case {
        const char* name;
        const char* typed;
        const char* existing;
        bool dialogAsked;
        // Pushed only when a question is expected, so an unexpected question finds no scripted
        // answer.
        int answer;               // to our own question, if one is asked
        bool questionAsked;
        bool replaced;
    } const cases[] = {
        {"dialog asked about the typed name", "a.tif", "a.tif", true, 0, false, true},
        {"new file", "b.tif", nullptr, false, 0, false, true},
        {".tif appended to an existing name, yes", "c", "c.tif", true, platform::IDYES, true, true},
        {".tif appended to an existing name, no", "d", "d.tif", true, platform::IDNO, true, false},
        {"the dialog did not ask, no", "e.tif", "e.tif", false, platform::IDNO, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        std::string target = dir + "/" + c.typed;
        // A name without a dot gets ".tif", as the save does. "c" therefore writes c.tif, a file
        // the dialog asked about only under the name "c", so the window asks again.
        if (std::string(c.typed).find('.') == std::string::npos)
            target += ".tif";
        if (c.existing) {
            ASSERT_TRUE(fixtures::WriteFile(dir + "/" + c.existing, old));
        }
        if (c.questionAsked)
            prompts.messageAnswers.push_back(c.answer);
        prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(qdir, c.typed, c.dialogAsked));
        dlg->OnSaveFrame();
        ASSERT_TRUE(Settle());
        if (c.questionAsked) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text,
                      QString::fromStdString(fs::path(target).filename().string()) +
                          " already exists.\nDo you want to replace it?");
            // Masking with 0xF keeps only the button-group bits of the message type, which must be
            // yes and no.
            EXPECT_EQ(prompts.messages[0].type & 0xF, platform::MB_YESNO);
        } else {
            EXPECT_TRUE(prompts.messages.empty());
        }
        // The file still holds the old text exactly when it was not replaced. A new file such as
        // b.tif has no old text to match.
        EXPECT_EQ(fixtures::ReadFile(target) == old, !c.replaced);
    }
}

TEST_F(OutputCommandsTest, SaveAfterAFailedOpenReachesThePresenter)
{
    const std::string dir = fixtures::ScratchDir();
    const std::string notAvi = dir + "/fake.avi";
    ASSERT_TRUE(fixtures::WriteFile(notAvi, "no video here"));
    Open(notAvi);
    // Clears what the failed Open showed, so only the save's own message is compared.
    prompts.messages.clear();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "x.tif"));
    dlg->OnSaveFrame();
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Cannot draw frame - AVI open failed"});
    // The frame presenter refuses, and the folder still holds only the fake video written above.
    EXPECT_EQ(dlgtest::FilesIn(dir), std::vector<std::string>{"fake.avi"});
}

}  // namespace
