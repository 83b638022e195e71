// Where frame's still goes: OUT names a TIFF file (.tif, .tiff, or no image format's extension;
// the extension of an image format no still is written in is a usage error before the video is
// read; which still format each name takes: still_options_test.cpp), or "-" for standard output,
// which gets the very bytes a file would, is refused on a terminal, and reports a failed write
// (a full device, a reader gone) as a failure.
#include "cli_fixtures.h"
#include "cli_runner.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace clitest;

namespace {

// A descriptor of the test's own, closed when it goes.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct Outcome {
    int status = -1;  // exit status, 128 + signal when a signal ended it
    std::string err;
};

constexpr int kClosed = -1;
constexpr int kNull = -2;  // /dev/null

// Runs the program with `out` and `in` as its standard output and input (a descriptor, kNull
// or kClosed), in `folder` ("" for the test's own), SIGPIPE at its default action, and collects
// its standard error. `whileRunning` runs once the program is started.
Outcome RunWith(const std::vector<std::string>& args, int out, int in = kNull, const std::string& folder = "",
                const std::function<void()>& whileRunning = {})
{
    Outcome outcome;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return outcome;
    std::vector<std::string> keep{CliPath()};
    keep.insert(keep.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : keep)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(errPipe[1], STDERR_FILENO);
        const struct {
            int given, target, mode;
        } streams[] = {{in, STDIN_FILENO, O_RDONLY}, {out, STDOUT_FILENO, O_WRONLY}};
        for (const auto& s : streams) {
            if (s.given == kClosed)
                ::close(s.target);
            else if (s.given == kNull)
                ::dup2(::open("/dev/null", s.mode | O_CLOEXEC), s.target);
            else
                ::dup2(s.given, s.target);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    Fd err(errPipe[0]);
    if (whileRunning)
        whileRunning();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(err.fd, buffer, sizeof buffer);
        if (n > 0)
            outcome.err.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    outcome.status = WaitCli(pid);
    return outcome;
}

// Expects exactly one line on standard error, the program's message holding `part`.
void ExpectMessage(const Outcome& o, const std::string& part)
{
    ExpectOneLineMessage(CliResult{o.status, "", o.err}, part);
}

TEST(CliFrameOutput, TheNameSaysTiffOrNoImageFormatNotWritten)
{
    const std::string clip = ShortClip();
    const auto reference = ReferenceStills(clip, 7, 7);
    ASSERT_EQ(reference.size(), 1u);
    const std::string still = reference.begin()->second;
    const struct {
        std::string name;
        const char* format;  // the format named in the refusal; null: written as given
    } cases[] = {
        {"f.tif", nullptr},       {"f.TIFF", nullptr},        {"f.Tiff", nullptr},
        {"f.tiff", nullptr},      {"f", nullptr},             {"f.dat", nullptr},
        {"sub/f.tif.bak", nullptr}, {"dir.png/f", nullptr},   {".png", nullptr},
        {".bmp", nullptr},        {"f.webp", "a WebP"},       {"f.exr", "an OpenEXR"},
        {"f.ppm", "a PPM"},       {"f.bmp", "a BMP"},         {"F.BMP", "a BMP"},
        {"f.gif", "a GIF"},       {"f.png.bmp", "a BMP"},     {"sub/f.Gif", "a GIF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fixtures::ScratchDir();
        fs::create_directory(dir + "/sub");
        fs::create_directory(dir + "/dir.png");
        const std::string out = dir + "/" + c.name;
        const CliResult r = RunCli({"frame", clip, "7", out});
        if (!c.format) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(fixtures::ReadFile(out) == still) << out << " is not frame 7's still";
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "stillcutter-cli: '" + out + "' names " + c.format +
                             " file; frame writes TIFF only (name it .tif or .tiff)\n");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(fs::is_empty(dir + "/sub") && fs::is_empty(dir + "/dir.png"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    }
    // The name is refused before the video is read: a missing one makes no other message.
    const std::string dir = fixtures::ScratchDir();
    const CliResult r = RunCli({"frame", dir + "/missing.avi", "0", dir + "/f.bmp"});
    EXPECT_EQ(r.status, 2);
    ExpectOneLineMessage(r, "names a BMP file");
}

// "-" as OUT: the still on standard output, the bytes the same frame gets as a file, at either
// depth, with whatever the run says on standard error and nothing else on standard output.
TEST(CliFrameOutput, DashWritesTheFilesBytesToStandardOutput)
{
    const struct {
        std::string clip;
        std::vector<std::string> options;
        size_t size;
    } cases[] = {
        {ShortClip(), {}, 256 + 3 * 64 * 48},
        {ShortClip(), {"--depth", "16"}, 256 + 6 * 64 * 48},
        {LongClip(), {"--depth=16"}, 256 + 6 * 320 * 240},
        {LongClip(), {"--deinterlace=all", "--square-pixels", "--sar", "4:3"}, 256 + 3 * 426 * 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip + (c.options.empty() ? "" : " " + c.options[0]));
        const std::string file = fixtures::ScratchDir() + "/f.tif";
        std::vector<std::string> toFile{"frame", c.clip, "7", file};
        std::vector<std::string> toStdout{"frame", c.clip, "7", "-"};
        toFile.insert(toFile.end(), c.options.begin(), c.options.end());
        toStdout.insert(toStdout.end(), c.options.begin(), c.options.end());
        const CliResult written = RunCli(toFile);
        ASSERT_EQ(written.status, 0) << written.err;
        const std::string bytes = fixtures::ReadFile(file);
        ASSERT_EQ(bytes.size(), c.size);
        const CliResult piped = RunCli(toStdout);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, written.err);
        EXPECT_EQ(piped.out.size(), bytes.size());
        EXPECT_TRUE(piped.out == bytes) << "standard output is not the file's bytes";

        // Redirected into a file opened for appending, after what it holds; no file named
        // "-" is made in the working folder.
        const std::string folder = fixtures::ScratchDir();
        const std::string appended = fixtures::ScratchDir() + "/log";
        ASSERT_TRUE(fixtures::WriteFile(appended, "head"));
        Fd log(::open(appended.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        const Outcome o = RunWith(toStdout, log.fd, kNull, folder);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(fixtures::ReadFile(appended) == "head" + bytes);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A terminal on standard output is refused before the video is read: status 2, the message,
// nothing on the terminal.
TEST(CliFrameOutput, DashRefusesATerminal)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    Fd terminalMaster(master);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    Fd terminal(::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(terminal.fd, 0);
    ASSERT_TRUE(::isatty(terminal.fd));
    const std::string dir = fixtures::ScratchDir();
    for (const std::string& clip : {ShortClip(), dir + "/missing.avi"}) {
        SCOPED_TRACE(clip);
        const Outcome o = RunWith({"frame", clip, "7", "-", "--depth", "16"}, terminal.fd, kNull, dir);
        EXPECT_EQ(o.status, 2);
        ExpectMessage(o, "'-' writes the still to standard output, which is a terminal");
        pollfd pending{master, POLLIN, 0};
        EXPECT_EQ(::poll(&pending, 1, 0), 0) << "something was written to the terminal";
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// A write to standard output that fails is a failure with its reason, whether the device is
// full or the reader went away (before or during the still), never success and never death
// by SIGPIPE; a standard output that is closed or read-only is refused before the video is read.
TEST(CliFrameOutput, DashReportsAFailedWrite)
{
    const std::string clip = LongClip();  // a still of 230,656 bytes, more than a pipe holds
    const std::vector<std::string> args{"frame", clip, "7", "-"};
    {
        Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_GE(full.fd, 0);
        const Outcome o = RunWith(args, full.fd);
        EXPECT_EQ(o.status, 1);
        ExpectMessage(o, "cannot write the still to standard output: No space left on device");
    }
    {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Fd reader(ends[0]), writer(ends[1]);
        reader.Close();  // no reader at all
        const Outcome o = RunWith(args, writer.fd);
        EXPECT_EQ(o.status, 1);
        ExpectMessage(o, "cannot write the still to standard output: Broken pipe");
    }
    {
        // A reader that takes the first 10 bytes and goes, as `| head -c 10`.
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Fd reader(ends[0]), writer(ends[1]);
        ASSERT_GT(::fcntl(writer.fd, F_SETPIPE_SZ, 4096), 0);
        std::string head;
        const Outcome o = RunWith(args, writer.fd, kNull, "", [&] {
            writer.Close();
            char buffer[10];
            while (head.size() < sizeof buffer) {
                const ssize_t n = ::read(reader.fd, buffer, sizeof buffer - head.size());
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(n));
            }
            reader.Close();
        });
        EXPECT_EQ(head, std::string("II*\0\x14\0\0\0\0\0", 10));
        EXPECT_EQ(o.status, 1);
        ExpectMessage(o, "cannot write the still to standard output: Broken pipe");
    }
    {
        const Outcome o = RunWith({"frame", "/nonexistent/missing.avi", "7", "-"}, kClosed);
        EXPECT_EQ(o.status, 1);
        ExpectMessage(o, "standard output is closed");
    }
    {
        Fd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        const Outcome o = RunWith({"frame", "/nonexistent/missing.avi", "7", "-"}, readOnly.fd);
        EXPECT_EQ(o.status, 1);
        ExpectMessage(o, "standard output is open for reading only");
    }
}

// "-" as FILE names a file of that name, as ever: standard input is not read as the video.
TEST(CliFrameOutput, DashAsTheVideoIsAFileOfThatName)
{
    const std::string clip = ShortClip();
    Fd video(::open(clip.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(video.fd, 0);
    const std::string folder = fixtures::ScratchDir();
    const std::string out = fixtures::ScratchDir();
    const Outcome none = RunWith({"frame", "-", "7", out + "/f.tif"}, kNull, video.fd, folder);
    EXPECT_EQ(none.status, 1);
    ExpectMessage(none, "'-' does not exist");
    EXPECT_TRUE(fs::is_empty(out));

    fs::copy_file(clip, folder + "/-");
    const Outcome file = RunWith({"frame", "-", "7", out + "/f.tif"}, kNull, kNull, folder);
    EXPECT_EQ(file.status, 0) << file.err;
    const auto reference = ReferenceStills(clip, 7, 7);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_TRUE(fixtures::ReadFile(out + "/f.tif") == reference.begin()->second);
}

}  // namespace
