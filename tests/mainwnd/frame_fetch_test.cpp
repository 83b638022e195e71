// The window's fetches on their own thread: what is on show while a frame is on its way, and
// the commands that meet a fetch in flight; the picture cache.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include <filesystem>
#include <thread>

#include "dialog_harness.h"
#include "mainwnd/preview_cache.h"
#include "mainwnd/preview_picture.h"
#include "stills/write_tiff.h"

namespace {

using dlgtest::DialogTest;
namespace fs = std::filesystem;

std::string GopVideo()  // 100 frames of 320 x 240 in GOPs of 50 with B-frames
{
    return fixtures::Video(
        "mpeg4_320x240_g50_bf2.avi",
        "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 100 -c:v mpeg4 -g 50 -bf 2 -q:v 4");
}

// Sees every decode of the window's fetchers it is given to, and holds the next one when armed.
class FetchGate {
public:
    ~FetchGate() { Release(); }
    FrameFetcher::DecodeObserver Observer()
    {
        return [this](const FrameRequest& request) {
            std::unique_lock lock(m_mutex);
            m_decoded.push_back(request.frame);
            if (!m_armed)
                return;
            m_armed = false;
            m_held = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return !m_held; });
        };
    }
    void Arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    bool WaitHeld()
    {
        return dlgtest::WaitUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_held;
        });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_cv.notify_all();
    }
    // Releases the held decode after `ms` milliseconds, from another thread: for commands that
    // wait for the fetcher on the window's thread.
    std::jthread ReleaseAfter(int ms)
    {
        return std::jthread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Release();
        });
    }
    std::vector<uint32_t> Decoded()
    {
        std::lock_guard lock(m_mutex);
        return m_decoded;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_held = false;
    std::vector<uint32_t> m_decoded;
};

class FrameFetchTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dlg->SetDecodeObserver(gate.Observer());
    }
    // Every text the current-frame box takes from now on.
    std::vector<QString>& RecordShown()
    {
        QObject::connect(dlg->m_editCurrentFrame, &QLineEdit::textChanged, dlg.get(),
                         [this](const QString& text) { shown.push_back(text); });
        return shown;
    }
    // Frame `frame` as the preview shows it, straight from the decoder (the fetcher idle).
    QImage Reference(uint32_t frame)
    {
        const uint8_t* dib = dlg->m_pGetFrame->GetFrame(frame);
        if (!dib)
            return {};
        return PreviewPicture(dib + pixels::kDibHeaderSize, dlg->m_nFrameWidth,
                              dlg->m_nFrameHeight, pixels::FrameLayout::Dib)
            .convertToFormat(QImage::Format_RGB32);
    }
    static QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }
    void Press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Comma ? "," : ".");
        QApplication::sendEvent(dlg->m_sliderFrame, &event);
    }

    FetchGate gate;
    std::vector<QString> shown;
};

// The window does not wait while a frame is decoded; requests overtaken while waiting are
// dropped; the drag's last position is what ends on show, in the box, the field and the
// picture alike.
TEST_F(FrameFetchTest, ADragEndingDuringAFetchShowsTheLastPositionsFrame)
{
    ASSERT_TRUE(OpenAvi(dlgtest::Video250().c_str()));  // 250 frames: position p shows 2.5 p
    RecordShown();
    gate.Arm();
    dlg->OnHScroll(TB_THUMBTRACK, 10);
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "0");
    EXPECT_EQ(dlg->m_nCurrentFrame, 0u);
    for (int pos : {20, 30, 40})
        dlg->OnHScroll(TB_THUMBTRACK, pos);
    dlg->OnHScroll(TB_THUMBPOSITION, 50);
    dlg->OnHScroll(TB_ENDTRACK, 50);
    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "0");  // nothing arrived while held

    gate.Release();
    ASSERT_TRUE(Settle());
    // 25 was under way and finishes (it may be overtaken on its way to the screen); the
    // requests that waited behind it never decode.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "125");
    for (const char* dropped : {"50", "75", "100"})
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), dropped) == shown.end()) << dropped;
    EXPECT_EQ(gate.Decoded(), (std::vector<uint32_t>{0, 25, 125}));
    EXPECT_EQ(dlg->m_nCurrentFrame, 125u);
    const QImage expected = Reference(125);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(Rgb32(ConverterDlgTestAccess::OnScreen(*dlg)), expected);
    EXPECT_EQ(Rgb32(dlg->m_bmpPreview), expected);
    EXPECT_TRUE(prompts.messages.empty());
}

// Save Just This Frame while another frame is on its way writes the frame on show; the frame
// on its way follows.
TEST_F(FrameFetchTest, SaveDuringAFetchSavesTheFrameOnShow)
{
    Open(dlgtest::Video100());
    Scroll(TB_THUMBPOSITION, 30);
    ASSERT_EQ(dlg->m_nCurrentFrame, 30u);
    gate.Arm();
    dlg->OnHScroll(TB_THUMBTRACK, 60);
    ASSERT_TRUE(gate.WaitHeld());

    const std::string dir = fixtures::ScratchDir();
    prompts.fileAnswers.push_back(ScriptedPrompts::Chosen(QString::fromStdString(dir), "still"));
    dlg->OnSaveFrame();
    gate.Release();
    ASSERT_TRUE(Settle());

    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "60");
    const uint8_t* dib = dlg->m_pGetFrame->GetFrame(30);
    ASSERT_TRUE(dib);
    const std::string reference = dir + "/reference.tif";
    ASSERT_TRUE(WriteTiff(reference.c_str(), dlg->m_nFrameWidth, dlg->m_nFrameHeight,
                          dib + pixels::kDibHeaderSize));
    EXPECT_TRUE(fixtures::ReadFile(dir + "/still.tif") == fixtures::ReadFile(reference))
        << "the still is not frame 30's";
    EXPECT_TRUE(prompts.messages.empty()) << prompts.Texts().front().toStdString();
}

// Commands that close the file or take the decoder for a batch, while a fetch is held in
// flight: the fetch is dropped (nothing it brings is applied), nothing hangs, and a batch runs
// as usual.
TEST_F(FrameFetchTest, CommandsDuringAFetchEndItCleanly)
{
    const std::string out = fixtures::ScratchDir();
    int exitStatus = -1;
    const auto recordExit = [&exitStatus](int status) { exitStatus = status; };
    struct Case {
        const char* name;
        std::function<void(CConverterDlg&)> command;
        bool staysOpen;
    } const cases[] = {
        {"Open AVI, cancelled", [](CConverterDlg& d) { d.OnOpenAvi(); }, false},
        {"Esc",
         [](CConverterDlg& d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &esc);
         },
         false},
        {"Exit", [](CConverterDlg& d) { d.OnExit(); }, false},
        {"Start Conversion",
         [&out](CConverterDlg& d) {
             d.m_szOutputDir = out;
             d.m_editStartFrame->setText("0");
             d.m_editEndFrame->setText("9");
             d.OnStartConversion();
             d.WaitForConversionEnd();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        dlg = std::make_unique<CConverterDlg>();
        dlg->SetDecodeObserver(gate.Observer());
        dlg->SetProcessExit(recordExit);
        dlg->show();
        Open(dlgtest::Video100());
        RecordShown();
        gate.Arm();
        dlg->OnHScroll(TB_THUMBTRACK, 60);
        ASSERT_TRUE(gate.WaitHeld());
        {
            std::jthread releaser = gate.ReleaseAfter(50);
            c.command(*dlg);
        }
        dlgtest::WaitUntil([] { return false; }, 100);  // queued calls made late arrive
        EXPECT_EQ(dlg->m_bAviOpen, c.staysOpen);
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), "60") == shown.end());
        EXPECT_TRUE(prompts.messages.empty());
        if (c.staysOpen) {
            EXPECT_EQ(dlg->m_editCurrentFrame->text(), "9");
            EXPECT_EQ(dlgtest::FilesIn(out).size(), 10u);
            Scroll(TB_THUMBPOSITION, 60);  // and the window fetches again
            EXPECT_EQ(dlg->m_editCurrentFrame->text(), "60");
        }
        prompts.messages.clear();
    }
    EXPECT_EQ(exitStatus, 0);
}

// The first step back into a GOP decodes; the steps after it, and a step forward again, find
// their frames cached, each the right picture.
TEST_F(FrameFetchTest, StepsBackAfterTheFirstComeFromTheCache)
{
    ASSERT_TRUE(OpenAvi(GopVideo().c_str()));
    Scroll(TB_THUMBPOSITION, 90);
    ASSERT_EQ(dlg->m_nCurrentFrame, 90u);

    const size_t before = gate.Decoded().size();
    std::vector<std::pair<uint32_t, QImage>> seen;
    for (int i = 0; i < 30; ++i) {
        Press(Qt::Key_Comma);
        ASSERT_TRUE(Settle());
        seen.emplace_back(dlg->m_nCurrentFrame, Rgb32(ConverterDlgTestAccess::OnScreen(*dlg)));
    }
    Press(Qt::Key_Period);
    ASSERT_TRUE(Settle());
    seen.emplace_back(dlg->m_nCurrentFrame, Rgb32(ConverterDlgTestAccess::OnScreen(*dlg)));
    EXPECT_EQ(gate.Decoded().size() - before, 1u) << "decodes after the first step";

    ASSERT_EQ(seen.front().first, 89u);
    ASSERT_EQ(seen[29].first, 60u);
    ASSERT_EQ(seen.back().first, 61u);
    for (const auto& [frame, picture] : seen) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(picture, Reference(frame));
    }
    EXPECT_EQ(dlg->m_editCurrentFrame->text(), "61");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST(PreviewCacheTest, KeepsTheMostRecentlyUsedPicturesWithinItsBudget)
{
    const auto picture = [](int w, uint8_t shade) {
        QImage image(w, 100, QImage::Format_RGB32);
        image.fill(QColor(shade, shade, shade));
        return image;
    };
    const size_t one = size_t(picture(100, 0).sizeInBytes());  // 40,000 bytes
    PreviewCache cache(3 * one);
    for (uint32_t i = 0; i < 3; ++i)
        cache.Insert(i, picture(100, uint8_t(i)));
    EXPECT_EQ(cache.Bytes(), 3 * one);
    EXPECT_FALSE(cache.Find(0).isNull());  // 0 is now the most recently used

    cache.Insert(3, picture(100, 3));  // the least recently used, 1, goes
    EXPECT_TRUE(cache.Contains(0) && !cache.Contains(1) && cache.Contains(2) && cache.Contains(3));
    EXPECT_EQ(cache.Find(3).pixelColor(0, 0), QColor(3, 3, 3));

    cache.Insert(2, picture(200, 9));  // a larger picture of frame 2 makes room for itself
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_EQ(cache.Find(2).width(), 200);
    EXPECT_EQ(cache.Count(), 2u);

    cache.Insert(7, picture(400, 7));  // larger than the whole budget: not kept
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_LE(cache.Bytes(), cache.Budget());

    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_TRUE(cache.Find(2).isNull());
}

// A step fills the cache with the frames before its target only up to the budget.
TEST(FrameFetcherTest, TheCacheStaysWithinItsBudget)
{
    const std::string path = GopVideo();  // 320 x 240: 230,400 bytes a picture
    auto stream = media::VideoStream::Open(path);
    ASSERT_TRUE(stream);
    const size_t budget = size_t{1} << 20;  // four pictures and a half
    FrameFetcher fetcher(*stream, media::PictureOptions{}, {}, budget);
    FrameRequest step;
    step.kind = FrameRequest::Kind::Step;
    step.frame = 90;
    fetcher.Request(step);
    std::optional<FetchedFrame> result;
    ASSERT_TRUE(dlgtest::WaitUntil([&] { return (result = fetcher.Take()).has_value(); }));
    EXPECT_EQ(result->frame, 90u);
    EXPECT_EQ(result->outcome, FetchedFrame::Outcome::Shown);
    EXPECT_GT(fetcher.CacheBytes(), 3 * size_t(230400));
    EXPECT_LE(fetcher.CacheBytes(), budget);
}

}  // namespace
