// The picture options in the window: the dialog (its entry, refused during a run, the still's
// size it states), the choices remembered from run to run, and the preview, Save Just This Frame
// and Start Conversion all making the stills the engine makes with them.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QGroupBox>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <initializer_list>

#include "dialog_harness.h"
#include "dialogs/picture_options_dlg.h"
#include "mainwnd/picture_settings.h"
#include "mainwnd/preview_picture.h"
#include "platform/profile/profile.h"
#include "media/frame_source.h"
#include "resource.h"
#include "stills/icc_profile.h"
#include "stills/write_tiff.h"
#include "support/hdr_clips.h"
#include "support/hdr_videos.h"
#include "ui/ui_support.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

// 6 frames of PAL DV at 16:9: the decoder states 64:45, a still with square pixels is 1024 wide.
std::string WideDv()
{
    return fixtures::Video("dv_pal_wide_6.avi",
                           "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 6 -vf setsar=64/45 "
                           "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9");
}

class PictureOptionsTest : public DialogTest {
protected:
    int runsEnded = 0;

    void SetUp() override
    {
        SavePictureSettings({});
        DialogTest::SetUp();
        QObject::connect(dlg.get(), &CConverterDlg::ConversionEnded, [this] { ++runsEnded; });
    }
    void TearDown() override
    {
        DialogTest::TearDown();
        SavePictureSettings({});  // the next test's dialog starts without options
    }

    // Chooses `settings` in the options dialog as the user would, and OK.
    void Choose(const PictureSettings& settings)
    {
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            auto* options = qobject_cast<CPictureOptionsDlg*>(window);
            ASSERT_TRUE(options);
            const media::PictureOptions& o = settings.options;
            // The format first: it decides whether the 16-bit option may be set.
            options->FormatBox()->setCurrentIndex(
                options->FormatBox()->findData(static_cast<int>(settings.still.format)));
            options->QualityBox()->setValue(settings.still.quality);
            options->ProvenanceBox()->setChecked(settings.still.provenance);
            if (options->SourceTimecodeBox()->isEnabled())
                options->SourceTimecodeBox()->setChecked(settings.still.sourceTimecodeNames);
            options->DeinterlaceBox()->setChecked(o.deinterlace != media::Deinterlace::Off);
            options->AllFramesBox()->setChecked(o.deinterlace == media::Deinterlace::All);
            options->FieldOrderBox()->setCurrentIndex(static_cast<int>(o.fieldOrder));
            options->SquarePixelsBox()->setChecked(o.squarePixels);
            options->AspectEdit()->setText(o.sarNum ? QStringLiteral("%1:%2").arg(o.sarNum).arg(o.sarDen) : QString());
            options->SixteenBitsBox()->setChecked(o.depth == 16);
            options->HdrBox()->setCurrentIndex(static_cast<int>(o.hdr));
            options->FramesBox()->setCurrentIndex(static_cast<int>(settings.frames.which));
            options->EveryBox()->setValue(static_cast<int>(settings.frames.n));
            options->accept();
        });
        dlg->OnSysCommand(IDM_PICTURE_OPTIONS);
        EXPECT_EQ(answerer.answered, 1);
        EXPECT_TRUE(Settle());
    }
};

PictureSettings WideSixteenEveryTwo()
{
    PictureSettings s;
    s.options.squarePixels = true;
    s.options.depth = 16;
    s.frames = {WhichFrames::EveryNth, 2};
    return s;
}

TEST_F(PictureOptionsTest, ChoicesAreRememberedAndRefusedDuringARun)
{
    PictureSettings chosen;
    chosen.options.deinterlace = media::Deinterlace::All;
    chosen.options.fieldOrder = media::FieldOrder::Bottom;
    chosen.options.squarePixels = true;
    chosen.options.sarNum = 16;
    chosen.options.sarDen = 15;
    chosen.options.depth = 16;
    chosen.frames = {WhichFrames::Sharpest, 25};
    Choose(chosen);
    EXPECT_EQ(dlg->m_picture, chosen);
    EXPECT_EQ(LoadPictureSettings(), chosen);
    CConverterDlg next;  // the next run of the program
    EXPECT_EQ(next.m_picture, chosen);

    // During a run the entry says so and opens nothing.
    dlg->m_bConverting = true;
    uitest::ModalAnswerer none([](QWidget*) {});
    dlg->OnSysCommand(IDM_PICTURE_OPTIONS);
    dlg->m_bConverting = false;
    EXPECT_EQ(prompts.Texts(), std::vector<QString>{"Please stop the conversion first."});
    EXPECT_EQ(none.answered, 0);
}

// The still file's format and the JPEG quality are kept by the format's name and as a number;
// what is stored by hand out of its range reads as the default, and 16 bits with a format that
// takes 8 as 8.
TEST_F(PictureOptionsTest, TheStillFormatAndQualityAreRemembered)
{
    const QString section = QStringLiteral("Picture");
    for (const stills::StillFormat& format : stills::StillFormats()) {
        SCOPED_TRACE(format.name);
        PictureSettings chosen;
        chosen.still.format = format.id;
        chosen.still.quality = 40 + static_cast<int>(format.id);
        chosen.still.provenance = format.id == stills::StillFormatId::Png;
        Choose(chosen);
        EXPECT_EQ(dlg->m_picture, chosen);
        EXPECT_EQ(LoadPictureSettings(), chosen);
        EXPECT_EQ(platform::GetProfileString(section, "StillFormat", {}).toStdString(), format.name);
        EXPECT_EQ(platform::GetProfileInt(section, "JpegQuality", 0), chosen.still.quality);
        EXPECT_EQ(platform::GetProfileInt(section, "Provenance", -1), chosen.still.provenance ? 1 : 0);
    }
    CConverterDlg next;  // the next run of the program
    EXPECT_EQ(next.m_picture.still.format, stills::StillFormatId::Jpeg);
    EXPECT_EQ(next.m_picture.still.quality, 43);

    ASSERT_TRUE(platform::WriteProfileInt(section, "Depth", 16));
    EXPECT_EQ(LoadPictureSettings().options.depth, 8);  // JPEG still stored
    ASSERT_TRUE(platform::WriteProfileString(section, "StillFormat", "gif"));
    ASSERT_TRUE(platform::WriteProfileInt(section, "JpegQuality", 101));
    const PictureSettings read = LoadPictureSettings();
    EXPECT_EQ(read.still, stills::StillSettings{});
    EXPECT_EQ(read.options.depth, 16);
}

// Start Conversion hands the run the format chosen.
TEST_F(PictureOptionsTest, StartConversionRunsInTheChosenFormat)
{
    PictureSettings chosen;
    chosen.still.format = stills::StillFormatId::Png;
    chosen.still.quality = 61;
    Choose(chosen);
    Open(dlgtest::Video100());
    std::optional<stills::StillSettings> ran;
    dlg->SetConversionThreadStarter([&ran](ConversionHost& host) {
        ran = host.Batch().still;
        return StartConversionThread(host);
    });
    dlg->m_szOutputDir = fixtures::ScratchDir();
    dlg->m_editStartFrame->setText("0");
    dlg->m_editEndFrame->setText("1");
    dlg->OnStartConversion();
    ASSERT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > 0; }));
    ASSERT_TRUE(ran);
    EXPECT_EQ(*ran, chosen.still);
}

// "Name stills by the source's timecode": offered where the open file states a timecode of its
// own; a run then names each still by its frame's own timecode, and a run whose frames share one
// writes nothing and says so.
TEST_F(PictureOptionsTest, StillsAreNamedByTheSourcesOwnTimecodeWhereItHasOne)
{
    const std::string tape = fixtures::Video("window_tape.dv", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 25 "
                                                               "-pix_fmt yuv420p -c:v dvvideo -timecode 10:00:00:00 -f dv");
    const std::string twice = fixtures::ScratchDir() + "/twice.dv";
    ASSERT_TRUE(fixtures::WriteFile(twice, fixtures::ReadFile(tape) + fixtures::ReadFile(tape)));

    // A file without one: the choice is not offered.
    Open(dlgtest::Video100());
    std::optional<bool> offered;
    {
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            auto* options = qobject_cast<CPictureOptionsDlg*>(window);
            ASSERT_TRUE(options);
            offered = options->SourceTimecodeBox()->isEnabled();
            options->reject();
        });
        dlg->OnSysCommand(IDM_PICTURE_OPTIONS);
    }
    EXPECT_EQ(offered, false);

    Open(tape);
    PictureSettings chosen;
    chosen.still.sourceTimecodeNames = true;
    Choose(chosen);
    EXPECT_EQ(LoadPictureSettings(), chosen);
    auto run = [&](int first, int last) {
        const std::string out = fixtures::ScratchDir();
        dlg->m_szOutputDir = out;
        dlg->m_editStartFrame->setText(QString::number(first));
        dlg->m_editEndFrame->setText(QString::number(last));
        const int ended = runsEnded;
        dlg->OnStartConversion();
        EXPECT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > ended; }));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(run(3, 5), (std::vector<std::string>{"10,00,00,03.tif", "10,00,00,04.tif", "10,00,00,05.tif"}));
    EXPECT_TRUE(prompts.Texts().empty());

    Open(twice);
    EXPECT_TRUE(run(3, 28).empty());
    EXPECT_EQ(prompts.Texts(),
              std::vector<QString>{"Frames 3 and 28 have the same timecode of their own, so their stills would have "
                                   "the same name. Turn off \"Name stills by the source's timecode\" in Picture "
                                   "Options to name the stills by their time in the file."});
}

// What is on show is what is written: with square pixels and 16 bits, the preview store holds a
// 1024 x 576 picture brought to the box, while the width and height boxes keep the stored
// 720 x 576; Save Just This Frame and a run of every other frame write the engine's stills.
TEST_F(PictureOptionsTest, PreviewSaveAndRunMakeTheOptionsStills)
{
    const PictureSettings settings = WideSixteenEveryTwo();
    Choose(settings);
    Open(WideDv());
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(dlg->m_editFrameWidth->text(), "720");
    EXPECT_EQ(dlg->m_editFrameHeight->text(), "576");
    EXPECT_EQ(dlg->m_nStillWidth, 1024u);
    EXPECT_EQ(dlg->m_bmpPreview.size(), PreviewSize(1024, 576));

    auto stream = media::VideoStream::Open(WideDv());
    ASSERT_TRUE(stream);
    auto engine = media::FrameSource::Open(*stream);
    ASSERT_TRUE(engine);
    std::string why;
    ASSERT_TRUE(engine->SetPictureOptions(settings.options, why)) << why;
    const size_t bytes = size_t{6} * 1024 * 576;
    const auto still = [&](uint32_t i) {
        const uint8_t* rows = engine->GetStill(i);
        return rows ? std::string(reinterpret_cast<const char*>(rows), bytes) : std::string();
    };

    // On show: the still brought to the box.
    const uint8_t* rows0 = engine->GetStill(0);
    ASSERT_TRUE(rows0);
    EXPECT_EQ(ConverterDlgTestAccess::OnScreen(*dlg).convertToFormat(QImage::Format_RGB32),
              PreviewPicture(rows0, 1024, 576, pixels::FrameLayout::Rgb48).convertToFormat(QImage::Format_RGB32));

    Scroll(TB_THUMBPOSITION, 60);  // frame 3
    ASSERT_EQ(dlg->m_nCurrentFrame, 3u);
    const std::string dir = fixtures::ScratchDir();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(prompts.messages.empty());
    const std::string saved = fixtures::ReadFile(dir + "/saved.tif");
    ASSERT_EQ(saved.size(), TiffFileSize(1024, 576, 16));
    EXPECT_TRUE(saved.substr(256) == still(3));

    const std::string out = fixtures::ScratchDir();
    dlg->m_szOutputDir = out;
    dlg->m_editStartFrame->setText("0");
    dlg->m_editEndFrame->setText("5");
    dlg->OnStartConversion();
    ASSERT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > 0; }));
    EXPECT_EQ(dlgtest::FilesIn(out), (std::vector<std::string>{"00,00,00,00.tif", "00,00,00,02.tif", "00,00,00,04.tif"}));
    for (uint32_t i : {0u, 2u, 4u}) {
        SCOPED_TRACE(i);
        const std::string file = fixtures::ReadFile(out + "/00,00,00,0" + std::to_string(i) + ".tif");
        ASSERT_EQ(file.size(), TiffFileSize(1024, 576, 16));
        EXPECT_TRUE(file.substr(256) == still(i));
    }
    // The run ends on its last frame, shown as the engine makes it.
    EXPECT_EQ(dlg->m_nCurrentFrame, 4u);
    EXPECT_EQ(ConverterDlgTestAccess::OnScreen(*dlg).convertToFormat(QImage::Format_RGB32),
              PreviewPicture(engine->GetStill(4), 1024, 576, pixels::FrameLayout::Rgb48)
                  .convertToFormat(QImage::Format_RGB32));
}

// The HDR choice is remembered from run to run (as a number; one out of its range reads as the
// default, Keep with JPEG as SDR), and a PQ file's preview, Save Just This Frame and a run all
// make the stills the engine makes with it: kept, 16-bit, described in each file.
TEST_F(PictureOptionsTest, TheHdrChoiceIsRememberedAndMakesEveryStill)
{
    const QString section = QStringLiteral("Picture");
    PictureSettings chosen;
    chosen.options.hdr = media::HdrMode::Keep;
    Choose(chosen);
    EXPECT_EQ(dlg->m_picture, chosen);
    EXPECT_EQ(LoadPictureSettings(), chosen);
    EXPECT_EQ(platform::GetProfileInt(section, "Hdr", -1), 1);
    {
        CConverterDlg next;  // the next run of the program
        EXPECT_EQ(next.m_picture.options.hdr, media::HdrMode::Keep);
    }

    Open(fixtures::PqPictureClip());
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(dlg->m_pGetFrame->Options().hdr, media::HdrMode::Keep);
    EXPECT_EQ(dlg->m_stillLayout, pixels::FrameLayout::Rgb48);
    // The dialog tells the file's HDR (its codec's headers state it) from the choice.
    std::string said;
    {
        uitest::ModalAnswerer answerer([&](QWidget* window) {
            auto* options = qobject_cast<CPictureOptionsDlg*>(window);
            ASSERT_TRUE(options);
            said = options->StillSizeLabel()->text().toStdString();
            options->reject();
        });
        dlg->OnSysCommand(IDM_PICTURE_OPTIONS);
    }
    EXPECT_NE(said.find("64 x 48 pixels, 16 bits a sample, HDR kept"), std::string::npos) << said;

    auto stream = media::VideoStream::Open(fixtures::PqPictureClip());
    ASSERT_TRUE(stream);
    auto engine = media::FrameSource::Open(*stream);
    ASSERT_TRUE(engine);
    std::string why;
    ASSERT_TRUE(engine->SetPictureOptions(chosen.options, why)) << why;
    ASSERT_EQ(engine->StillLayout(), pixels::FrameLayout::Rgb48);
    const size_t bytes = size_t{6} * 64 * 48;
    const auto still = [&](uint32_t i) {
        const uint8_t* rows = engine->GetStill(i);
        return rows ? std::string(reinterpret_cast<const char*>(rows), bytes) : std::string();
    };
    const std::vector<uint8_t>& profile = stills::IccProfileOf({stills::kH273Bt2020, stills::kH273Pq});
    ASSERT_FALSE(profile.empty());
    const auto described = [&](const std::string& file) {
        return file.find(std::string(profile.begin(), profile.end())) != std::string::npos;
    };

    // On show: the kept still brought to the box.
    EXPECT_EQ(ConverterDlgTestAccess::OnScreen(*dlg).convertToFormat(QImage::Format_RGB32),
              PreviewPicture(engine->GetStill(0), 64, 48, pixels::FrameLayout::Rgb48)
                  .convertToFormat(QImage::Format_RGB32));

    Scroll(TB_THUMBPOSITION, 60);  // frame 3
    ASSERT_EQ(dlg->m_nCurrentFrame, 3u);
    const std::string dir = fixtures::ScratchDir();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(prompts.messages.empty());
    const std::string saved = fixtures::ReadFile(dir + "/saved.tif");
    ASSERT_GT(saved.size(), bytes);
    EXPECT_TRUE(saved.substr(saved.size() - bytes) == still(3));
    EXPECT_TRUE(described(saved));
    // JPEG holds 8 bits: refused, the way to it named.
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.jpg"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(prompts.Texts(),
              std::vector<QString>{"JPEG stills have 8 bits a sample, and this file's HDR is kept at 16: choose "
                                   "\"Tone-mapped to SDR\" or \"As stored, undescribed\" for HDR streams in Picture "
                                   "Options to save this frame as JPEG."});
    EXPECT_FALSE(fs::exists(dir + "/saved.jpg"));

    const std::string out = fixtures::ScratchDir();
    dlg->m_szOutputDir = out;
    dlg->m_editStartFrame->setText("0");
    dlg->m_editEndFrame->setText("1");
    dlg->OnStartConversion();
    ASSERT_TRUE(dlgtest::WaitUntil([&] { return runsEnded > 0; }));
    ASSERT_EQ(dlgtest::FilesIn(out), (std::vector<std::string>{"00,00,00,00.tif", "00,00,00,01.tif"}));
    for (uint32_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        const std::string file = fixtures::ReadFile(out + "/00,00,00,0" + std::to_string(i) + ".tif");
        ASSERT_GT(file.size(), bytes);
        EXPECT_TRUE(file.substr(file.size() - bytes) == still(i));
        EXPECT_TRUE(described(file));
    }

    // Stored by hand: out of its range, the default; Keep beside JPEG, SDR.
    ASSERT_TRUE(platform::WriteProfileInt(section, "Hdr", 3));
    EXPECT_EQ(LoadPictureSettings().options.hdr, media::HdrMode::Sdr);
    ASSERT_TRUE(platform::WriteProfileInt(section, "Hdr", 2));
    EXPECT_EQ(LoadPictureSettings().options.hdr, media::HdrMode::AsStored);
    ASSERT_TRUE(platform::WriteProfileInt(section, "Hdr", 1));
    ASSERT_TRUE(platform::WriteProfileString(section, "StillFormat", "jpeg"));
    EXPECT_EQ(LoadPictureSettings().options.hdr, media::HdrMode::Sdr);
}

// A file that states no aspect ratio cannot be made square: one message when it opens, the
// stored pictures on show, and each command that writes stills says so again and writes none.
// A Dolby Vision stream without a compatible base layer holds no standard colour: the file opens,
// and while "Tone-mapped to SDR" stands its stills are refused, the reason and the choice that
// serves it said; "As stored, undescribed" writes them.
TEST_F(PictureOptionsTest, DolbyVisionWithoutABaseLayerOpensAndIsWrittenOnlyAsStored)
{
    const std::string path = fixtures::ScratchDir() + "/dovi5.mp4";
    const std::string bytes = fixtures::AddToSampleEntry(fixtures::ReadFile(fixtures::PqVideo("mp4")),
                                                         fixtures::DvccBox(5, 6, true, false, true, 0));
    ASSERT_TRUE(!bytes.empty() && fixtures::WriteFile(path, bytes));
    Open(path);
    ASSERT_TRUE(dlg->m_bAviOpen);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const QString refusal = prompts.Texts().front();
    EXPECT_TRUE(refusal.contains("Dolby Vision profile 5")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("the HDR choice \"As stored, undescribed\" in Picture Options"))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("--hdr")) << refusal.toStdString();

    const std::string dir = fixtures::ScratchDir();
    dlg->m_szOutputDir = dir;
    prompts.messages.clear();
    dlg->OnStartConversion();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(prompts.Texts(), (std::vector<QString>{refusal, refusal}));
    EXPECT_TRUE(dlgtest::FilesIn(dir).empty());
    EXPECT_EQ(prompts.fileAnswers.size(), 1u) << "refused before a file is asked for";
    prompts.fileAnswers.clear();

    PictureSettings stored;
    stored.options.hdr = media::HdrMode::AsStored;
    prompts.messages.clear();
    Choose(stored);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(dlg->m_pGetFrame->Options().hdr, media::HdrMode::AsStored);
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(prompts.messages.empty()) << prompts.Texts().front().toStdString();
    EXPECT_TRUE(fs::exists(dir + "/saved.tif"));

    // Opened anew with that choice remembered: nothing to refuse.
    Open(path);
    ASSERT_TRUE(dlg->m_bAviOpen);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(PictureOptionsTest, SquarePixelsWithoutAnAspectRatioWriteNothing)
{
    PictureSettings settings;
    settings.options.squarePixels = true;
    Choose(settings);
    Open(dlgtest::VideoOfSize(64, 48));
    ASSERT_TRUE(dlg->m_bAviOpen);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const QString refusal = prompts.Texts().front();
    EXPECT_TRUE(refusal.contains("states no pixel aspect ratio")) << refusal.toStdString();
    EXPECT_EQ(dlg->m_nStillWidth, 64u);

    const std::string dir = fixtures::ScratchDir();
    dlg->m_szOutputDir = dir;
    prompts.messages.clear();
    dlg->OnStartConversion();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "saved.tif"));
    dlg->OnSaveFrame();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(prompts.Texts(), (std::vector<QString>{refusal, refusal}));
    EXPECT_TRUE(dlgtest::FilesIn(dir).empty());
    EXPECT_FALSE(dlg->m_bConverting);

    // A ratio given in the options serves it: 64 x 2:1 = 128.
    settings.options.sarNum = 2;
    settings.options.sarDen = 1;
    prompts.messages.clear();
    Choose(settings);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(dlg->m_nStillWidth, 128u);
}

// The dialog states the still's size for the open file as the choices change.
TEST(PictureOptionsDialog, StatesTheStillSizeAsTheChoicesChange)
{
    PictureFacts facts;
    facts.open = true;
    facts.width = 720;
    facts.height = 480;
    facts.codecSarNum = 8;
    facts.codecSarDen = 9;
    CPictureOptionsDlg dlg(media::PictureOptions{}, RunFrames{}, {}, facts);
    const auto said = [&] { return dlg.StillSizeLabel()->text().toStdString(); };
    EXPECT_NE(said().find("720 x 480 pixels, 8 bits"), std::string::npos) << said();
    dlg.SquarePixelsBox()->setChecked(true);
    EXPECT_NE(said().find("640 x 480 pixels, 8 bits"), std::string::npos) << said();
    dlg.SixteenBitsBox()->setChecked(true);
    dlg.AspectEdit()->setText("40:33");
    EXPECT_NE(said().find("872 x 480 pixels, 16 bits"), std::string::npos) << said();
    dlg.AspectEdit()->setText("17:1");
    EXPECT_NE(said().find("N:M, from 1:16 to 16:1"), std::string::npos) << said();
    facts.codecSarNum = facts.codecSarDen = 0;
    media::PictureOptions square;
    square.squarePixels = true;
    CPictureOptionsDlg none(square, RunFrames{}, {}, facts);
    EXPECT_NE(none.StillSizeLabel()->text().toStdString().find("states no pixel aspect ratio"), std::string::npos);
}

// The quality is taken only for JPEG. A format that takes no 16 bits turns the 16-bit option
// off and greys it out; it comes back as the user left it with a format that takes them.
TEST(PictureOptionsDialog, TheFormatDecidesTheQualityAndTheSixteenBitOption)
{
    media::PictureOptions sixteen;
    sixteen.depth = 16;
    stills::StillSettings still;
    still.quality = 80;
    PictureFacts facts;
    facts.open = true;
    facts.width = 720;
    facts.height = 576;
    CPictureOptionsDlg dlg(sixteen, RunFrames{}, still, facts);
    const auto choose = [&dlg](stills::StillFormatId id) {
        dlg.FormatBox()->setCurrentIndex(dlg.FormatBox()->findData(static_cast<int>(id)));
    };
    for (const stills::StillFormat& format : stills::StillFormats()) {
        SCOPED_TRACE(format.name);
        choose(format.id);
        EXPECT_EQ(dlg.QualityBox()->isEnabled(), format.id == stills::StillFormatId::Jpeg);
        EXPECT_EQ(dlg.SixteenBitsBox()->isEnabled(), format.takes16Bit);
        EXPECT_EQ(dlg.SixteenBitsBox()->isChecked(), format.takes16Bit);
        const std::string said = dlg.StillSizeLabel()->text().toStdString();
        EXPECT_NE(said.find(format.takes16Bit ? "16 bits" : "8 bits"), std::string::npos) << said;
    }

    choose(stills::StillFormatId::Png);
    EXPECT_TRUE(dlg.SixteenBitsBox()->isChecked());
    dlg.SixteenBitsBox()->setChecked(false);  // turned off under PNG stays off after JPEG
    choose(stills::StillFormatId::Jpeg);
    choose(stills::StillFormatId::Tiff);
    EXPECT_FALSE(dlg.SixteenBitsBox()->isChecked());

    dlg.SixteenBitsBox()->setChecked(true);
    choose(stills::StillFormatId::Jpeg);
    dlg.QualityBox()->setValue(55);
    dlg.accept();
    EXPECT_EQ(dlg.Options().depth, 8);
    EXPECT_EQ(dlg.Still().format, stills::StillFormatId::Jpeg);
    EXPECT_EQ(dlg.Still().quality, 55);
}

// The HDR choices in their order; Keep greyed out while the format is JPEG (the default in its
// place), back as the user left it with a format of 16 bits; the still's size says 16 bits for a
// PQ or HLG file whose HDR is kept.
TEST(PictureOptionsDialog, TheHdrChoiceFollowsTheFormat)
{
    PictureFacts facts;
    facts.open = true;
    facts.width = 64;
    facts.height = 48;
    facts.hdr = true;
    media::PictureOptions keep;
    keep.hdr = media::HdrMode::Keep;
    CPictureOptionsDlg dlg(keep, RunFrames{}, {}, facts);
    QStringList entries;
    for (int i = 0; i < dlg.HdrBox()->count(); ++i)
        entries << dlg.HdrBox()->itemText(i);
    EXPECT_EQ(entries, (QStringList{"Tone-mapped to SDR", "Kept: 16 bits, described", "As stored, undescribed"}));
    EXPECT_TRUE(dlg.HdrGroup()->isAncestorOf(dlg.HdrBox()));
    const auto said = [&] { return dlg.StillSizeLabel()->text().toStdString(); };
    EXPECT_NE(said().find("64 x 48 pixels, 16 bits a sample, HDR kept"), std::string::npos) << said();
    const auto choose = [&dlg](stills::StillFormatId id) {
        dlg.FormatBox()->setCurrentIndex(dlg.FormatBox()->findData(static_cast<int>(id)));
    };
    const auto keepEnabled = [&dlg] {
        return (dlg.HdrBox()->model()->flags(dlg.HdrBox()->model()->index(1, 0)) & Qt::ItemIsEnabled) != 0;
    };
    EXPECT_TRUE(keepEnabled());
    choose(stills::StillFormatId::Jpeg);
    EXPECT_FALSE(keepEnabled());
    EXPECT_EQ(dlg.HdrBox()->currentIndex(), 0);
    EXPECT_NE(said().find("8 bits a sample ("), std::string::npos) << said();
    choose(stills::StillFormatId::Png);
    EXPECT_TRUE(keepEnabled());
    EXPECT_EQ(dlg.HdrBox()->currentIndex(), 1);

    dlg.HdrBox()->setCurrentIndex(2);  // chosen under PNG: kept through JPEG
    choose(stills::StillFormatId::Jpeg);
    EXPECT_EQ(dlg.HdrBox()->currentIndex(), 2);
    dlg.accept();
    EXPECT_EQ(dlg.Options().hdr, media::HdrMode::AsStored);

    facts.hdr = false;  // an SDR file: its stills are the same whichever
    CPictureOptionsDlg sdr(keep, RunFrames{}, {}, facts);
    EXPECT_NE(sdr.StillSizeLabel()->text().toStdString().find("64 x 48 pixels, 8 bits a sample ("), std::string::npos)
        << sdr.StillSizeLabel()->text().toStdString();
}

// The options stand in two groups side by side, the frames below them, every explanation kept,
// and the dialog fits a 1366 x 768 screen with room for its title bar.
TEST(PictureOptionsDialog, StandsInGroupsAndFitsASmallScreen)
{
    PictureFacts facts;
    facts.open = true;
    facts.width = 720;
    facts.height = 576;
    facts.codecSarNum = 64;
    facts.codecSarDen = 45;
    CPictureOptionsDlg dlg(media::PictureOptions{}, RunFrames{}, {}, facts);

    ASSERT_TRUE(dlg.PictureGroup() && dlg.StillFileGroup());
    EXPECT_EQ(dlg.PictureGroup()->title(), "Picture");
    EXPECT_EQ(dlg.StillFileGroup()->title(), "Still file");
    for (QWidget* option : std::initializer_list<QWidget*>{dlg.DeinterlaceBox(), dlg.FieldOrderBox(),
                                                           dlg.AllFramesBox(), dlg.SquarePixelsBox(),
                                                           dlg.AspectEdit(), dlg.SixteenBitsBox()})
        EXPECT_TRUE(dlg.PictureGroup()->isAncestorOf(option)) << option->metaObject()->className();
    EXPECT_TRUE(dlg.StillFileGroup()->isAncestorOf(dlg.FormatBox()));
    EXPECT_TRUE(dlg.StillFileGroup()->isAncestorOf(dlg.QualityBox()));

    // The formats by title, in the registry's order, the options' one chosen.
    QStringList titles;
    for (int i = 0; i < dlg.FormatBox()->count(); ++i)
        titles << dlg.FormatBox()->itemText(i);
    QStringList registry;
    for (const stills::StillFormat& format : stills::StillFormats())
        registry << QString::fromLatin1(format.title.data(), static_cast<qsizetype>(format.title.size()));
    EXPECT_EQ(titles, registry);
    EXPECT_EQ(dlg.FormatBox()->currentText(), "TIFF");

    // Every option keeps its explanation.
    QStringList texts;
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        texts << label->text();
    for (const char* explained : {"comb teeth", "top field first", "whatever the stream says",
                                  "resampled across to square pixels", "N:M to use instead", "scaled by 257",
                                  "Start Conversion writes", "compressed without loss", "From 1 to 100",
                                  "What a still of a PQ or HLG stream holds"})
        EXPECT_TRUE(texts.filter(QString::fromLatin1(explained)).size() == 1) << explained;

    EXPECT_EQ(dlg.FramesGroup()->title(), "Frames");

    // Shown as exec shows it: on a screen of any size the dialog takes the height its wrapped
    // explanations need, and no explanation is cut short, whichever frames are chosen.
    dlg.show();
    const auto noneCutShort = [&dlg] {
        for (const QLabel* label : dlg.findChildren<QLabel*>())
            if (label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                return false;
        return true;
    };
    for (int choice = 0; choice < dlg.FramesBox()->count(); ++choice) {
        SCOPED_TRACE(dlg.FramesBox()->itemText(choice).toStdString());
        dlg.FramesBox()->setCurrentIndex(choice);
        // The explanation's new height reaches the window in a round or two of events.
        EXPECT_TRUE(dlgtest::WaitUntil(noneCutShort, 5000));
        const QSize size = dlg.size();
        EXPECT_EQ(size, dlg.sizeHint());
        EXPECT_LE(size.width(), 1366);
        EXPECT_LT(size.height(), 700);
    }
}

}  // namespace
