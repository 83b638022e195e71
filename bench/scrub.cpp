// Scrubbing in the main dialog, headless: how the window keeps up while the thumb is dragged
// across the slider and while "," steps back one frame at a time.
//
//     bench_scrub [--work DIR] [--only NAME]
//
// Each fixture is opened in the real dialog (off screen, every prompt answered by nobody).
// Once frame 0 is on show, the thumb is dragged five times across the whole slider, left to
// right and back in turn: a press on the handle, one mouse move a position at 60 moves a
// second (driven by a timer, so that the event loop runs between them) through all 101
// positions, and the release. After a drag that ends on the last frame, "," is pressed 30
// times, each press once the frame before it is on show. (A drag to the left ends on frame 0,
// which has no frame before it.) The frame on show is told by the current-frame box.
//
// Reported per fixture:
//   stall       while a drag runs, a 1 ms timer notes its firings; each gap between two is a
//               time the window's thread was busy in one go (1 ms at best): p95 and max of all
//               gaps of all drags;
//   pictures/s  the changes of the current-frame box during the drags (press to release) over
//               the drags' time;
//   settle      from the release until the box shows the frame under the last position: p95
//               over the drags;
//   step-back   from a "," until the box shows the frame before: p95 over the steps after the
//               first of each series (the first one lands in a group of pictures afresh; it is
//               reported on a line of its own).
// Lines other than the one "scrub:" line per fixture start with "#". Exit status 1 when a
// fixture cannot be made or the box does not show a frame within 10 s.
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_fixture.h"
#include "headless_dialog.h"
#include "stall_probe.h"
#include "mainwnd/converter_dlg.h"
#include "platform/prompts/prompts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

using bench::Percentile;
using bench::StallProbe;

constexpr int kFrames = 1000;
constexpr int kDrags = 5;
constexpr int kStepsBack = 30;
constexpr Millis kMoveInterval{1000.0 / 60.0};
constexpr std::chrono::seconds kWaitLimit{10};

const bench::Fixture kFixtures[] = {
    {"mpeg4_1080p", "1920x1080", "-c:v mpeg4 -q:v 3 -g 250 -bf 2 -pix_fmt yuv420p"},
    {"mjpeg_720p", "1280x720", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
};

// Sends what is written to stdout to stderr while it lives, so that stdout carries only the
// report (the fixture maker tells of its work on stdout).
class StdoutToStderr {
public:
    StdoutToStderr()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        if (m_saved >= 0)
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
        }
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int m_saved = -1;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The frame under slider position `pos` of a slider whose range ends at `max`:
// (pos / max) x count, truncated, and no further than the last frame.
uint32_t FrameUnder(int pos, int max, uint32_t count)
{
    const uint64_t f = uint64_t(std::max(pos, 0)) * count / uint64_t(std::max(max, 1));
    return static_cast<uint32_t>(std::min<uint64_t>(f, count - 1));
}

// Watches the current-frame box: counts its changes while counting is on, and tells how long
// an event took until the box showed a given frame.
class BoxWatch {
public:
    explicit BoxWatch(QLineEdit* box) : m_box(box)
    {
        m_connection = QObject::connect(box, &QLineEdit::textChanged, box,
                                        [this](const QString& text) { Changed(text); });
    }
    ~BoxWatch() { QObject::disconnect(m_connection); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    void Count(bool on) { m_counting = on; }
    int Changes() const { return m_changes; }
    QString Text() const { return m_box->text(); }

    // Runs `send` (which sends one event to the dialog), then the event loop until the box
    // shows `frame`: the ms from the start of `send` until the box showed it and `send` had
    // returned (a window that handles the event in one go shows the frame when it returns),
    // or nothing when the box has not shown it within the wait limit.
    std::optional<double> TimeUntilShown(uint32_t frame, const std::function<void()>& send)
    {
        m_wanted = QString::number(frame);
        m_shownAt.reset();
        const auto start = Clock::now();
        send();
        const auto returned = Clock::now();
        if (!m_shownAt && m_box->text() == m_wanted)
            m_shownAt = returned;  // on show before the event
        if (!m_shownAt) {
            QEventLoop loop;
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            limit.start(kWaitLimit);
            m_loop = &loop;
            loop.exec();
            m_loop = nullptr;
        }
        m_wanted.clear();
        if (!m_shownAt)
            return std::nullopt;
        return Millis(std::max(*m_shownAt, returned) - start).count();
    }

private:
    void Changed(const QString& text)
    {
        if (m_counting)
            ++m_changes;
        if (!m_wanted.isEmpty() && !m_shownAt && text == m_wanted) {
            m_shownAt = Clock::now();
            if (m_loop)
                m_loop->quit();
        }
    }

    QLineEdit* m_box;
    QMetaObject::Connection m_connection;
    bool m_counting = false;
    int m_changes = 0;
    QString m_wanted;
    std::optional<Clock::time_point> m_shownAt;
    QEventLoop* m_loop = nullptr;
};

// What the drags and steps of one fixture measured.
struct Measures {
    double dragSeconds = 0;
    int pictures = 0;
    int offPosition = 0;  // moves after which the thumb was not at the position aimed at
    std::vector<double> settle;
    std::vector<double> firstSteps;
    std::vector<double> laterSteps;
    std::vector<int> picturesPerDrag;
};

// Drives the dialog's slider with mouse events and its "," key, as a user would.
class Scrubber {
public:
    Scrubber(CConverterDlg& dlg, BoxWatch& box, StallProbe& stall)
        : m_dlg(dlg), m_slider(dlg.m_sliderFrame), m_box(box), m_stall(stall)
    {
    }

    // One drag of the thumb from position `from` to `to`, a position per move; false when the
    // box does not show the frame under `to` after the release.
    bool Drag(int from, int to, Measures& m, const char* name)
    {
        // The thumb is put where the drag starts (it shows no frame of its own).
        m_slider->setValue(from);
        QCoreApplication::processEvents();
        const int direction = to > from ? 1 : -1;
        const int moves = std::abs(to - from);

        QEventLoop loop;
        QTimer tick;
        tick.setSingleShot(true);
        tick.setTimerType(Qt::PreciseTimer);
        int event = 0;  // 0: the press; 1..moves: the moves; then the drag's moves are done
        Clock::time_point pressAt{};
        QPoint grab;
        const int changesBefore = m_box.Changes();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (event == 0) {
                grab = HandleAt(from).center();
                m_box.Count(true);
                m_stall.Start();
                pressAt = Clock::now();
                Mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
                if (!m_slider->isSliderDown())
                    std::fprintf(stderr, "# %s: the press did not take the handle\n", name);
            } else if (event <= moves) {
                const int position = from + direction * event;
                Mouse(QEvent::MouseMove, HandleAt(position).center(), Qt::NoButton, Qt::LeftButton);
                if (m_slider->sliderPosition() != position)
                    ++m.offPosition;
            } else {
                loop.quit();
                return;
            }
            ++event;
            // Each event at its time from the press; late ones follow at once.
            const auto due = pressAt + std::chrono::duration_cast<Clock::duration>(kMoveInterval * event);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
            tick.start(std::max(wait, std::chrono::milliseconds(0)));
        });
        tick.start(0);
        loop.exec();

        // The release, where the last move left the thumb.
        const QPoint end = HandleAt(to).center();
        const uint32_t last = FrameUnder(to, m_slider->maximum(), m_dlg.m_nFrameCount);
        const auto settle = m_box.TimeUntilShown(last, [&] {
            m_box.Count(false);
            m.dragSeconds += std::chrono::duration<double>(Clock::now() - pressAt).count();
            Mouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
            m_stall.Stop();
        });
        m.picturesPerDrag.push_back(m_box.Changes() - changesBefore);
        m.pictures += m_box.Changes() - changesBefore;
        if (!settle) {
            std::fprintf(stderr, "# %s: timed out: frame %u not on show %lld s after the release (box shows %s)\n",
                         name, last, static_cast<long long>(kWaitLimit.count()),
                         m_box.Text().toLocal8Bit().constData());
            return false;
        }
        m.settle.push_back(*settle);
        return true;
    }

    // `count` presses of ",", from frame `from`; false when a frame is not on show in time.
    bool StepBack(uint32_t from, int count, Measures& m, const char* name)
    {
        for (int i = 1; i <= count && int64_t{from} - i >= 0; ++i) {
            const auto frame = static_cast<uint32_t>(from - i);
            const auto took = m_box.TimeUntilShown(frame, [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
                QApplication::sendEvent(m_slider, &press);
            });
            if (!took) {
                std::fprintf(stderr, "# %s: timed out: frame %u not on show %lld s after \",\" (box shows %s)\n",
                             name, frame, static_cast<long long>(kWaitLimit.count()),
                             m_box.Text().toLocal8Bit().constData());
                return false;
            }
            (i == 1 ? m.firstSteps : m.laterSteps).push_back(*took);
        }
        return true;
    }

    int SliderWidth() const { return m_slider->width(); }

private:
    // The handle's place with the thumb at `position`.
    QRect HandleAt(int position) const
    {
        QStyleOptionSlider opt;
        opt.initFrom(m_slider);
        opt.orientation = m_slider->orientation();
        opt.minimum = m_slider->minimum();
        opt.maximum = m_slider->maximum();
        opt.sliderPosition = position;
        opt.sliderValue = position;
        opt.singleStep = m_slider->singleStep();
        opt.pageStep = m_slider->pageStep();
        opt.tickPosition = m_slider->tickPosition();
        opt.tickInterval = m_slider->tickInterval();
        opt.upsideDown = m_slider->invertedAppearance();
        opt.subControls = QStyle::SC_All;
        return m_slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle,
                                                 m_slider);
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, m_slider->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_slider, &event);
    }

    CConverterDlg& m_dlg;
    QSlider* m_slider;
    BoxWatch& m_box;
    StallProbe& m_stall;
};

// Runs the event loop for `ms` milliseconds.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The drags and steps on one file; false on a wait that timed out.
bool Scrub(const bench::Fixture& f, const std::string& path, bench::NoPrompts& prompts)
{
    CConverterDlg dlg;
    dlg.show();
    QCoreApplication::processEvents();
    BoxWatch box(dlg.m_editCurrentFrame);
    bool opened = false;
    const auto open = box.TimeUntilShown(0, [&] { dlg.OpenAvi(path.c_str(), [&](bool ok) { opened = ok; }); });
    if (!opened) {
        std::fprintf(stderr, "# %s: the dialog cannot open %s\n", f.name, path.c_str());
        return false;
    }
    if (!open) {
        std::fprintf(stderr, "# %s: timed out: frame 0 not on show %lld s after the file was opened\n",
                     f.name, static_cast<long long>(kWaitLimit.count()));
        return false;
    }
    Idle(200);  // whatever the opening left to do, outside the measures
    const int messagesBefore = prompts.messages;

    // The machine's own floor: the same probe while the window has nothing to do, for as long
    // as the drags last. On a virtual machine the event loop misses its timer now and then by
    // tens of milliseconds with no work at all.
    StallProbe floor;
    floor.Start();
    Idle(int(kMoveInterval.count() * 101 * kDrags));
    floor.Stop();

    StallProbe stall;
    Scrubber scrubber(dlg, box, stall);
    Measures m;
    const int max = dlg.m_sliderFrame->maximum(), min = dlg.m_sliderFrame->minimum();
    for (int d = 0; d < kDrags; ++d) {
        const bool rightwards = d % 2 == 0;
        const int from = rightwards ? min : max, to = rightwards ? max : min;
        if (!scrubber.Drag(from, to, m, f.name))
            return false;
        const uint32_t last = FrameUnder(to, max, dlg.m_nFrameCount);
        if (last > 0 && !scrubber.StepBack(last, kStepsBack, m, f.name))
            return false;
    }

    std::printf("scrub: %s stall p95 %.1f ms max %.1f ms; pictures/s %.1f; settle p95 %.1f ms; step-back p95 %.1f ms\n",
                f.name, Percentile(stall.Gaps(), 0.95), Percentile(stall.Gaps(), 1.0),
                m.dragSeconds > 0 ? m.pictures / m.dragSeconds : 0.0, Percentile(m.settle, 0.95),
                Percentile(m.laterSteps, 0.95));
    std::printf("# %s step-back first steps p95 %.1f ms (%zu), later steps median %.1f ms (%zu)\n", f.name,
                Percentile(m.firstSteps, 0.95), m.firstSteps.size(), Median(m.laterSteps),
                m.laterSteps.size());
    std::string perDrag;
    for (size_t i = 0; i < m.settle.size(); ++i) {
        char item[64];
        std::snprintf(item, sizeof item, " %d/%.1f", m.picturesPerDrag[i], m.settle[i]);
        perDrag += item;
    }
    std::printf("# %s %u frames, slider %d px; drags %.2f s in all, %zu gaps (median %.2f ms); "
                "per drag pictures/settle ms:%s\n",
                f.name, dlg.m_nFrameCount, scrubber.SliderWidth(), m.dragSeconds, stall.Gaps().size(),
                Median(stall.Gaps()), perDrag.c_str());
    std::printf("# %s idle window, same probe: stall p95 %.1f ms max %.1f ms\n", f.name,
                Percentile(floor.Gaps(), 0.95), Percentile(floor.Gaps(), 1.0));
    if (m.offPosition > 0)
        std::printf("# %s: %d moves left the thumb off the position aimed at\n", f.name, m.offPosition);
    if (prompts.messages > messagesBefore)
        std::printf("# %s: %d messages were shown\n", f.name, prompts.messages - messagesBefore);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::Options options = bench::ParseOptions(
        argc, argv, {(fs::temp_directory_path() / "stillcutter-bench-scrub").string(), 1, 1, ""});
    const std::string& work = options.work;
    fs::create_directories(work);
    bench::UseOwnSettings(work);
    QApplication app(argc, argv);
    bench::NoPrompts prompts;
    platform::InstallPromptsSeam(&prompts);
    std::printf("# work folder %s, %u cores\n", work.c_str(), std::thread::hardware_concurrency());
    std::fflush(stdout);

    int status = 0;
    for (const bench::Fixture& f : kFixtures) {
        if (!options.only.empty() && options.only != f.name)
            continue;
        const std::string path = work + "/" + f.name + ".avi";
        bool made = false;
        {
            StdoutToStderr toStderr;
            made = bench::MakeFixture(f, path, kFrames);
        }
        if (!made) {
            std::fprintf(stderr, "# ffmpeg could not make %s\n", path.c_str());
            status = 1;
            break;
        }
        // Read the fixture once so that the drags find it in the page cache.
        if (std::system(("cat '" + path + "' >/dev/null").c_str()) != 0) {
            std::fprintf(stderr, "# cannot read %s\n", path.c_str());
            status = 1;
            break;
        }
        if (!Scrub(f, path, prompts)) {
            status = 1;
            break;
        }
    }
    platform::InstallPromptsSeam(nullptr);
    return status;
}
