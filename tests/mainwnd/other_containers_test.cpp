// The window with MP4, QuickTime and Matroska files: the boxes, a run's stills under the names
// the command line gives them (a variable-rate stream's by when its frames are presented), and
// a saved frame turned upright as the command line turns it.
#include <filesystem>

#include "dialog_harness.h"
#include "support/other_containers.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;
using fixtures::VariableRateMp4;

std::string Cli() { return STILLCUTTER_BUILD_DIR "/stillcutter-cli"; }

class OtherContainersTest : public DialogTest {
protected:
    // Converts the whole stream into `out` and waits for the run's end.
    void ConvertAll(const std::string& out)
    {
        dlg->m_szOutputDir = out;
        bool ended = false;
        QObject::connect(dlg.get(), &CConverterDlg::ConversionEnded, [&] { ended = true; });
        dlg->OnStartConversion();
        ASSERT_TRUE(dlgtest::WaitUntil([&] { return ended; }));
    }
};

TEST_F(OtherContainersTest, AVariableRateRunNamesItsStillsAsTheCommandLineDoes)
{
    const std::string clip = VariableRateMp4();
    Open(clip);
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(dlg->m_editFrameWidth->text(), "160");
    EXPECT_EQ(dlg->m_editTotalFrames->text(), "59");
    EXPECT_NEAR(dlg->m_editFps->text().toDouble(), 25.0, 0.5);  // the average rate

    const std::string ours = fixtures::ScratchDir(), cli = fixtures::ScratchDir();
    ConvertAll(ours);
    ASSERT_EQ(fixtures::Run(Cli() + " convert '" + clip + "' '" + cli + "' -q"), 0);
    const std::vector<std::string> names = dlgtest::FilesIn(cli);
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(dlgtest::FilesIn(ours), names);
    for (const std::string& name : names)
        EXPECT_EQ(fixtures::ReadFile(ours + "/" + name), fixtures::ReadFile(cli + "/" + name)) << name;
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(OtherContainersTest, ASavedFrameIsTurnedUpright)
{
    const std::string rotated = fixtures::RotatedMp4(90);
    Open(rotated);
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_EQ(dlg->m_nStillWidth, 120u);
    EXPECT_EQ(dlg->m_nStillHeight, 160u);
    const std::string dir = fixtures::ScratchDir();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "upright.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(fixtures::Run(Cli() + " frame '" + rotated + "' 0 '" + dir + "/cli.tif' -q"), 0);
    EXPECT_EQ(fixtures::ReadFile(dir + "/upright.tif"), fixtures::ReadFile(dir + "/cli.tif"));
    EXPECT_FALSE(fixtures::ReadFile(dir + "/upright.tif").empty());
}

}  // namespace
