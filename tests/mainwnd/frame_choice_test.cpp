// Which frames Start Conversion writes, as Picture Options chooses them (every frame, every Nth,
// keyframes only, the first frame of each shot, the sharpest of every N frames): the choice and
// its N box, the choice remembered (also as earlier versions stored a step), and each choice's
// run writing the stills stillcutter-cli's matching option writes, with the progress, the beeps
// and the Stop of any run.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog_harness.h"
#include "dialogs/picture_options_dlg.h"
#include "mainwnd/picture_settings.h"
#include "platform/profile/profile.h"
#include "platform/prompts/prompts.h"
#include "platform/sound/sound.h"
#include "resource.h"
#include "ui/ui_support.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

// Three shots of 15 frames at 160 x 120, 25 a second (cuts at 15 and 30), coded as MPEG-4 in
// AVI with a keyframe every 10 frames and none at the cuts.
std::string ShotsClip()
{
    return fixtures::Video(
        "window_shots_mpeg4.avi",
        "-f lavfi -i testsrc2=s=160x120:r=25:d=0.6 -f lavfi -i smptebars=s=160x120:r=25:d=0.6 "
        "-f lavfi -i color=c=0xC83C3C:s=160x120:r=25:d=0.6 -f lavfi -i color=c=yellow:s=24x24:r=25:d=0.6 "
        "-filter_complex \"[0]format=yuv420p,setsar=1[a];[1]scroll=h=0.01,format=yuv420p,setsar=1[b];"
        "[2][3]overlay=x='20+3*n':y=40,format=yuv420p,setsar=1[c];[a][b][c]concat=n=3:v=1:a=0\" "
        "-c:v mpeg4 -bf 0 -g 10 -q:v 3 -sc_threshold 1000000000");
}

// An MPEG-2 AVI of 10 frames with its index hidden (idx1 renamed JUNK): its chunks do not say
// which are keyframes, so nothing tells them before decoding.
std::string WithoutKeyframeIndex()
{
    std::string bytes = fixtures::ReadFile(fixtures::Video(
        "window_mpeg2_10.avi", "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 10 -c:v mpeg2video -g 5 -bf 0"));
    const size_t index = bytes.rfind("idx1");
    EXPECT_NE(index, std::string::npos);
    if (index != std::string::npos)
        bytes.replace(index, 4, "JUNK");
    const std::string path = fixtures::ScratchDir() + "/no_index.avi";
    EXPECT_TRUE(fixtures::WriteFile(path, bytes));
    return path;
}

// The still's name of frame i at 25 frames a second.
std::string Name(uint32_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "00,00,%02u,%02u.tif", i / 25, i % 25);
    return name;
}

std::vector<std::string> Names(const std::vector<uint32_t>& frames)
{
    std::vector<std::string> names;
    for (const uint32_t i : frames)
        names.push_back(Name(i));
    return names;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last, uint32_t step)
{
    std::vector<uint32_t> frames;
    for (uint32_t i = first; i <= last; i += step)
        frames.push_back(i);
    return frames;
}

const std::vector<std::pair<unsigned, unsigned>> kEndBeeps = {{440, 10}, {480, 10}, {520, 10}, {540, 10}};

const QStringList kChoices = {"Every frame", "Every Nth frame", "Keyframes only", "First frame of each shot",
                              "Sharpest of every N frames"};

class FrameChoiceTest : public DialogTest {
protected:
    std::vector<int> positions;
    int runsEnded = 0;
    std::mutex beepMutex;
    std::vector<std::pair<unsigned, unsigned>> beeps;

    void SetUp() override
    {
        SavePictureSettings({});
        DialogTest::SetUp();
        QObject::connect(dlg.get(), &CConverterDlg::ProgressPositionSent, [this](int pos) { positions.push_back(pos); });
        QObject::connect(dlg.get(), &CConverterDlg::ConversionEnded, [this] { ++runsEnded; });
        platform::SetBeepSink([this](unsigned f, unsigned ms) {
            std::lock_guard lock(beepMutex);
            beeps.emplace_back(f, ms);
        });
    }
    void TearDown() override
    {
        DialogTest::TearDown();
        platform::SetBeepSink({});
        SavePictureSettings({});  // the next test's dialog starts without a choice
    }

    std::vector<std::pair<unsigned, unsigned>> TakeBeeps()
    {
        std::lock_guard lock(beepMutex);
        return std::exchange(beeps, {});
    }

    // Chooses `frames` in Picture Options as the user would (the other options as they are),
    // and OK.
    void Choose(const RunFrames& frames)
    {
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            auto* options = qobject_cast<CPictureOptionsDlg*>(window);
            ASSERT_TRUE(options);
            options->FramesBox()->setCurrentIndex(static_cast<int>(frames.which));
            options->EveryBox()->setValue(static_cast<int>(frames.n));
            options->accept();
        });
        dlg->OnSysCommand(IDM_PICTURE_OPTIONS);
        EXPECT_EQ(answerer.answered, 1);
        EXPECT_TRUE(Settle());
    }

    // What Picture Options shows of the frame choice: the entry and N.
    std::pair<int, int> Shown(CConverterDlg& window)
    {
        std::pair<int, int> shown{-1, -1};
        uitest::ModalAnswerer answerer([&](QWidget* w) {
            auto* options = qobject_cast<CPictureOptionsDlg*>(w);
            ASSERT_TRUE(options);
            shown = {options->FramesBox()->currentIndex(), options->EveryBox()->value()};
            options->reject();
        });
        window.OnSysCommand(IDM_PICTURE_OPTIONS);
        return shown;
    }

    // Converts start ... end into a fresh folder and waits for the run's end; the stills written.
    std::string Convert(const char* start, const char* end)
    {
        const std::string out = fixtures::ScratchDir();
        dlg->m_szOutputDir = out;
        dlg->m_editStartFrame->setText(start);
        dlg->m_editEndFrame->setText(end);
        const int before = runsEnded;
        dlg->OnStartConversion();
        EXPECT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > before; }));
        EXPECT_FALSE(dlg->m_bConverting);
        return out;
    }
};

// The choices in plain words, in their order; N enabled only where it counts and kept whatever
// is chosen; the explanation follows the choice: the threshold of shots, and for the choices
// that look at the pictures that their number of stills is known only at the end.
TEST(PictureOptionsDialog, OffersTheFrameChoicesWithTheNBoxWhereNApplies)
{
    CPictureOptionsDlg dlg(media::PictureOptions{}, RunFrames{WhichFrames::Keyframes, 9}, {}, PictureFacts{});
    QStringList entries;
    for (int i = 0; i < dlg.FramesBox()->count(); ++i)
        entries << dlg.FramesBox()->itemText(i);
    EXPECT_EQ(entries, kChoices);
    EXPECT_TRUE(dlg.FramesGroup()->isAncestorOf(dlg.FramesBox()));
    EXPECT_TRUE(dlg.FramesGroup()->isAncestorOf(dlg.EveryBox()));
    EXPECT_TRUE(dlg.FramesGroup()->isAncestorOf(dlg.FramesExplanation()));
    EXPECT_EQ(dlg.FramesBox()->currentIndex(), static_cast<int>(WhichFrames::Keyframes));
    EXPECT_EQ(dlg.EveryBox()->value(), 9);

    const struct {
        WhichFrames which;
        bool n;
        std::vector<const char*> said;
    } cases[] = {
        {WhichFrames::Every, false, {"writes every frame from the starting frame to the ending frame"}},
        {WhichFrames::EveryNth, true, {"the starting frame, then every Nth frame up to the ending frame"}},
        {WhichFrames::Keyframes, false, {"keyframes", "index", "without such an index cannot"}},
        {WhichFrames::Shots, false,
         {"first frame of each shot", "by 12 of 100 or more (the default threshold", "known only at the end"}},
        {WhichFrames::Sharpest, true, {"least blurred of each N frames", "Laplacian", "known only at the end"}},
    };
    for (const auto& c : cases) {
        const int index = static_cast<int>(c.which);
        SCOPED_TRACE(kChoices[index].toStdString());
        dlg.FramesBox()->setCurrentIndex(index);
        EXPECT_EQ(dlg.EveryBox()->isEnabled(), c.n);
        const std::string text = dlg.FramesExplanation()->text().toStdString();
        for (const char* part : c.said)
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        EXPECT_NE(text.find("Each still keeps its own frame's name."), std::string::npos) << text;
        const bool looks = c.which == WhichFrames::Shots || c.which == WhichFrames::Sharpest;
        EXPECT_EQ(text.find("known only at the end") != std::string::npos, looks) << text;
    }

    dlg.FramesBox()->setCurrentIndex(static_cast<int>(WhichFrames::Sharpest));
    dlg.EveryBox()->setValue(12);
    dlg.accept();
    EXPECT_EQ(dlg.Frames(), (RunFrames{WhichFrames::Sharpest, 12}));

    // N is kept while a choice without it is made.
    CPictureOptionsDlg every(media::PictureOptions{}, RunFrames{WhichFrames::EveryNth, 5}, {}, PictureFacts{});
    EXPECT_TRUE(every.EveryBox()->isEnabled());
    every.FramesBox()->setCurrentIndex(static_cast<int>(WhichFrames::Every));
    every.accept();
    EXPECT_EQ(every.Frames(), (RunFrames{WhichFrames::Every, 5}));
}

// Each choice is remembered: stored, read by the next run of the program, and shown again.
TEST_F(FrameChoiceTest, TheChoiceIsRememberedAcrossWindows)
{
    const QString section = QStringLiteral("Picture");
    for (int i = kWhichFramesCount - 1; i >= 0; --i) {
        const RunFrames chosen{static_cast<WhichFrames>(i), static_cast<uint32_t>(3 + i)};
        SCOPED_TRACE(kChoices[i].toStdString());
        Choose(chosen);
        EXPECT_EQ(dlg->m_picture.frames, chosen);
        EXPECT_EQ(LoadPictureSettings().frames, chosen);
        EXPECT_EQ(platform::GetProfileInt(section, "Frames", -1), i);
        EXPECT_EQ(platform::GetProfileInt(section, "FramesN", -1), 3 + i);
        // The step an earlier version reads: N of every Nth frame alone.
        EXPECT_EQ(platform::GetProfileInt(section, "Every", -1),
                  static_cast<WhichFrames>(i) == WhichFrames::EveryNth ? 3 + i : 1);
        CConverterDlg next;  // the next run of the program
        EXPECT_EQ(next.m_picture.frames, chosen);
        EXPECT_EQ(Shown(next), std::make_pair(i, 3 + i));
    }
}

// Settings stored by earlier versions kept a step alone: above 1 it reads as every Nth frame
// with that N, else as every frame. A stored choice out of its range, or no number, reads as
// every frame; N out of its range as 1.
TEST_F(FrameChoiceTest, StoredValuesOfEarlierVersionsAndOutOfRangeReadRight)
{
    using Stored = std::optional<QVariant>;  // none: the key is missing
    const struct {
        const char* name;
        Stored frames;
        Stored every;
        RunFrames read;
    } cases[] = {
        {"a step of 5 of an earlier version", {}, 5, {WhichFrames::EveryNth, 5}},
        {"a step of 1 of an earlier version", {}, 1, {WhichFrames::Every, 1}},
        {"nothing stored", {}, {}, {WhichFrames::Every, 1}},
        {"a step of 0", {}, 0, {WhichFrames::Every, 1}},
        {"a negative step", {}, -4, {WhichFrames::Every, 1}},
        {"shots", 3, 6, {WhichFrames::Shots, 6}},
        {"every Nth of 1", 1, 1, {WhichFrames::EveryNth, 1}},
        {"a choice past the last", 5, 4, {WhichFrames::Every, 4}},
        {"a negative choice", -1, 4, {WhichFrames::Every, 4}},
        {"a choice that is no number", QStringLiteral("shots"), 4, {WhichFrames::Every, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, platform::kCompanyKey,
                               platform::ApplicationName());
            settings.remove(QStringLiteral("Picture"));
            if (c.frames)
                settings.setValue(QStringLiteral("Picture/Frames"), *c.frames);
            if (c.every)
                settings.setValue(QStringLiteral("Picture/Every"), *c.every);
            settings.sync();
            ASSERT_EQ(settings.status(), QSettings::NoError);
        }
        EXPECT_EQ(LoadPictureSettings().frames, c.read);
        CConverterDlg next;
        EXPECT_EQ(next.m_picture.frames, c.read);
    }
}

// Over frames 3 ... 42 of a clip of three shots with a keyframe every 10 frames, each choice's
// run writes the very files of stillcutter-cli's matching option over the same range, with the
// progress moving through the range, the four beeps, and the last still on show.
TEST_F(FrameChoiceTest, EachChoiceWritesWhatTheCommandLinesOptionWrites)
{
    const std::string clip = ShotsClip();
    Open(clip);
    ASSERT_TRUE(dlg->m_bAviOpen);
    ASSERT_EQ(dlg->m_nFrameCount, 45u);
    const struct {
        RunFrames frames;
        const char* option;
        std::vector<uint32_t> written;  // empty: as the command line chooses
    } cases[] = {
        {{WhichFrames::Every, 4}, "", Range(3, 42, 1)},
        {{WhichFrames::EveryNth, 4}, "--every 4", Range(3, 42, 4)},
        {{WhichFrames::Keyframes, 4}, "--keyframes", {10, 20, 30, 40}},
        {{WhichFrames::Shots, 4}, "--scenes", {3, 15, 30}},
        {{WhichFrames::Sharpest, 6}, "--sharpest 6", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kChoices[static_cast<int>(c.frames.which)].toStdString());
        Choose(c.frames);
        positions.clear();
        TakeBeeps();
        const std::string out = Convert("3", "42");
        const std::vector<std::string> files = dlgtest::FilesIn(out);

        const std::string cliOut = fixtures::ScratchDir();
        std::string said;
        ASSERT_EQ(fixtures::Run(std::string(STILLCUTTER_BUILD_DIR "/stillcutter-cli convert -q --start 3 --end 42 ") +
                                    c.option + " '" + clip + "' '" + cliOut + "' 2>&1",
                                &said),
                  0)
            << said;
        ASSERT_EQ(files, dlgtest::FilesIn(cliOut));
        if (!c.written.empty())
            EXPECT_EQ(files, Names(c.written));
        else
            EXPECT_EQ(files.size(), 7u);  // one of each stretch of 6 frames
        for (const std::string& name : files) {
            SCOPED_TRACE(name);
            const std::string still = fixtures::ReadFile(out + "/" + name);
            EXPECT_FALSE(still.empty());
            EXPECT_TRUE(still == fixtures::ReadFile(cliOut + "/" + name));
        }

        // pos(3) first, then positions within the range, never back, then the end sequence.
        ASSERT_GE(positions.size(), 3u);
        EXPECT_EQ(positions.front(), 33);
        for (size_t k = 1; k + 2 < positions.size(); ++k) {
            EXPECT_GE(positions[k], positions[k - 1]);
            EXPECT_LE(positions[k], 465);  // pos(42)
        }
        EXPECT_EQ(std::vector<int>(positions.end() - 2, positions.end()), (std::vector<int>{499, 0}));
        EXPECT_EQ(TakeBeeps(), kEndBeeps);
        EXPECT_TRUE(prompts.messages.empty());
        // The run ends with its last still on show.
        ASSERT_FALSE(files.empty());
        const std::string& last = files.back();
        const uint32_t lastFrame = static_cast<uint32_t>(std::stoul(last.substr(6, 2)) * 25 + std::stoul(last.substr(9, 2)));
        EXPECT_EQ(dlg->m_nCurrentFrame, lastFrame);
        EXPECT_EQ(dlg->m_editCurrentFrame->text(), QString::number(lastFrame));
    }
}

// Keyframes only on a file whose index tells none: one message, nothing written, and the run
// ends as any other; the same file converts with another choice.
TEST_F(FrameChoiceTest, KeyframesOfAFileWithoutAnIndexWriteNothingAndSaySo)
{
    Open(WithoutKeyframeIndex());
    ASSERT_TRUE(dlg->m_bAviOpen);
    Choose({WhichFrames::Keyframes, 1});
    std::string out = Convert("0", "9");
    EXPECT_TRUE(dlgtest::FilesIn(out).empty());
    EXPECT_EQ(prompts.Texts(),
              std::vector<QString>{"This file has no index that tells its keyframes, so \"Keyframes only\" cannot find "
                                   "them. Choose other frames in Picture Options to convert it."});
    EXPECT_EQ(positions, (std::vector<int>{0, 499, 0}));
    EXPECT_EQ(TakeBeeps(), kEndBeeps);

    prompts.messages.clear();
    Choose({WhichFrames::EveryNth, 3});
    out = Convert("0", "9");
    EXPECT_EQ(dlgtest::FilesIn(out), Names({0, 3, 6, 9}));
    EXPECT_TRUE(prompts.messages.empty());
}

// Stop ends a run of shots as any run: the still in hand is finished, no other is begun.
TEST_F(FrameChoiceTest, StopEndsARunOfShots)
{
    Open(ShotsClip());
    ASSERT_TRUE(dlg->m_bAviOpen);
    Choose({WhichFrames::Shots, 1});
    const std::string out = fixtures::ScratchDir();
    dlg->m_szOutputDir = out;
    dlg->m_editStartFrame->setText("0");
    dlg->m_editEndFrame->setText("44");
    dlgtest::WriteGate gate;
    gate.Arm();
    dlg->OnStartConversion();
    ASSERT_TRUE(gate.WaitHeld());
    dlg->OnStop();
    gate.Release();
    ASSERT_TRUE(dlgtest::WaitUntil([&] { return runsEnded == 1; }));
    EXPECT_FALSE(dlg->m_bConverting);
    EXPECT_FALSE(dlg->m_bStopRequested);
    EXPECT_EQ(dlgtest::FilesIn(out), Names({0}));
    EXPECT_EQ(std::vector<int>(positions.end() - 2, positions.end()), (std::vector<int>{499, 0}));
    EXPECT_EQ(TakeBeeps(), kEndBeeps);
}

}  // namespace
