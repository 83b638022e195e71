// Opening a large file in the main dialog, headless: how long the window's thread is busy in
// one go while the file opens (the open and any pass over the file run off it).
//
//     bench_open_stall [--work DIR] [--rounds N] [FILE ...]
//
// Each FILE (by default a Matroska file without cues, made in the work folder: 1080p H.264, a
// pass over every packet to open) is opened N times (3 by default) in the real dialog (off
// screen, every prompt answered by nobody), each time in a dialog of its own. From the call of
// OpenAvi until the open has completed (the boxes filled, or the failure told), a timer on the
// window's thread set to fire every 2 ms notes its firings; each gap between two is a time the
// thread was busy in one go.
//
// Reported per file and round, on one "open_stall:" line: the open's time, the longest gap and
// the 99th percentile of the gaps, and how many positions the progress bar was sent (a pass
// that reports shows on the bar). The first round reads the file from its disk unless the
// page cache holds it already; later rounds usually read it from the cache. A line first gives
// the same probe's gaps over two seconds of an idle window (the machine's floor). Lines other than
// the "open_stall:" lines start with "#". Exit status 1 when a file does not open within 10
// minutes or the fixture cannot be made.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_dialog.h"
#include "stall_probe.h"
#include "mainwnd/converter_dlg.h"
#include "platform/prompts/prompts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::minutes kWaitLimit{10};
constexpr std::chrono::milliseconds kTick{2};

// The default file: Matroska written to a pipe, so its muxer can go back for no cues (and no
// duration), and the open passes over every packet.
bool MakeDefaultFixture(const std::string& path)
{
    if (fs::exists(path) && fs::file_size(path) > 0)
        return true;
    fs::create_directories(fs::path(path).parent_path());
    const std::string partial = path + ".part";
    const std::string cmd = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 6000 "
                            "-c:v libx264 -preset ultrafast -qp 10 -f matroska pipe:1 > '" + partial + "'";
    std::fprintf(stderr, "# making %s ...\n", path.c_str());
    if (std::system(cmd.c_str()) != 0)
        return false;
    fs::rename(partial, path);
    return true;
}

struct Round {
    double seconds = 0;
    bool completed = false;
    bool opened = false;
    int barPositions = 0;
    std::vector<double> gaps;
};

// One open of `path` in a dialog of its own.
Round OpenOnce(const std::string& path)
{
    Round r;
    CConverterDlg dlg;
    dlg.show();
    QCoreApplication::processEvents();
    QObject::connect(&dlg, &CConverterDlg::ProgressPositionSent, [&r](int) { ++r.barPositions; });

    bench::StallProbe probe(kTick);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kWaitLimit);

    probe.Start();
    const auto start = Clock::now();
    dlg.OpenAvi(path.c_str(), [&](bool opened) {
        r.completed = true;
        r.opened = opened;
        loop.quit();
    });
    if (!r.completed)
        loop.exec();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    probe.Stop();
    r.gaps = probe.Gaps();
    // Frame 0's fetch, which the open asked for, is not measured; it ends with the dialog.
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string work = (fs::temp_directory_path() / "stillcutter-bench-open").string();
    int rounds = 3;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(a);
    }
    fs::create_directories(work);
    bench::UseOwnSettings(work);
    QApplication app(argc, argv);
    bench::NoPrompts prompts;
    platform::InstallPromptsSeam(&prompts);

    if (files.empty()) {
        const std::string fixture = work + "/x264_1080p_nocues.mkv";
        if (!MakeDefaultFixture(fixture)) {
            std::fprintf(stderr, "# ffmpeg could not make %s\n", fixture.c_str());
            return 1;
        }
        files.push_back(fixture);
    }

    // The machine's own floor: the same probe while the window has nothing to do.
    {
        bench::StallProbe idle(kTick);
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        idle.Start();
        loop.exec();
        idle.Stop();
        std::printf("# idle window, same probe: stall max %.1f ms p99 %.1f ms\n", bench::Percentile(idle.Gaps(), 1.0),
                    bench::Percentile(idle.Gaps(), 0.99));
    }

    int status = 0;
    for (const std::string& file : files) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        std::printf("# %s: %.1f MB\n", file.c_str(), ec ? 0.0 : double(size) / 1e6);
        for (int round = 1; round <= rounds; ++round) {
            const Round r = OpenOnce(file);
            if (!r.completed) {
                std::printf("# %s: not open %lld minutes after OpenAvi\n", file.c_str(),
                            static_cast<long long>(kWaitLimit.count()));
                status = 1;
                break;
            }
            std::printf("open_stall: %s round %d: open %.2f s%s; stall max %.1f ms p99 %.1f ms (%zu gaps); "
                        "%d bar positions\n",
                        fs::path(file).filename().c_str(), round, r.seconds, r.opened ? "" : " (failed)",
                        bench::Percentile(r.gaps, 1.0), bench::Percentile(r.gaps, 0.99), r.gaps.size(),
                        r.barPositions);
            std::fflush(stdout);
        }
    }
    platform::InstallPromptsSeam(nullptr);
    return status;
}
