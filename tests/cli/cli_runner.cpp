/*
 * Launches stillcutter-cli from the build folder as a child through fork and execv. RunCli
 * collects its standard output and error through pipes until both close, then reaps it. StartCli
 * sends them to files and hands back the pid, which the caller later passes to WaitCli. StopWhen
 * pauses such a child with SIGSTOP between short steps until a check holds. WaitCli folds a
 * child's end into one int, which RunCli also uses.
 */
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace clitest {

namespace {

// keep owns the strings argv points into, so it must outlive the execv call; argv[0] is the
// program path and a null pointer ends the list as execv requires.
std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& keep)
{
    keep.clear();
    keep.push_back(CliPath());
    keep.insert(keep.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : keep)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Killed by signal 9 gives 137; any other kind of status gives -1.
int StatusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

std::string CliPath()
{
    return std::string(STILLCUTTER_BUILD_DIR) + "/stillcutter-cli";
}

CliResult RunCli(const std::vector<std::string>& args)
{
    return RunCli(CliLaunch{args});
}

CliResult RunCli(const CliLaunch& launch)
{
    CliResult result;
    int outPipe[2], errPipe[2];
    // Any setup failure returns status -1 and no output, without starting the program.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    int terminal = -1;  // the terminal's slave side, opened before the fork so no read races it
    if (launch.stderrIsTerminal) {
        // The terminal's master side takes the place of the error pipe's reading end.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return result;
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0)
            return result;
        ::close(errPipe[0]);
        // The master reads whatever the child writes to the slave, so the poll loop below treats
        // it like the pipe it replaces.
        errPipe[0] = master;
    }
    std::vector<std::string> keep;
    std::vector<char*> argv = Argv(launch.args, keep);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        if (terminal >= 0)
            ::dup2(terminal, STDERR_FILENO);
        else
            ::dup2(errPipe[1], STDERR_FILENO);
        // Standard input is /dev/null, so the program can never wait on the test's input.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        // Set in the child only, before execv, so the limit binds the program and not the test
        // process.
        if (launch.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                               static_cast<rlim_t>(launch.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent must drop its copies of the write ends and the slave, or its reads would never
    // see the end once the child exits.
    if (terminal >= 0)
        ::close(terminal);
    // Both streams are drained together, so the child cannot block on one full pipe while the
    // parent waits on the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // End of file (0) and an error both close that side; the terminal's master reports EIO
            // once no process holds the slave any more.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);  // EIO: terminal closed
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    result.status = WaitCli(pid);
    return result;
}

pid_t StartCli(const std::vector<std::string>& args, const std::string& logDir)
{
    std::vector<std::string> keep;
    std::vector<char*> argv = Argv(args, keep);
    const std::string outPath = logDir + "/stdout.txt";
    const std::string errPath = logDir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Truncated, so each run's logs start empty; logDir must already exist. Standard input
        // stays the test's own, unlike in RunCli.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitCli(pid_t pid)
{
    int raw = 0;
    // Retries on EINTR; any other failure, such as a pid that is no child of this process, gives
    // -1.
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return StatusOf(raw);
}

bool StopWhen(pid_t pid, const std::function<bool()>& done)
{
    for (;;) {
        // The child is stopped, and waitpid with WUNTRACED confirms it stands still before done()
        // looks, so the check never sees a step half done. A failed kill, or a wait that reports
        // anything but a stop, ends with false.
        if (::kill(pid, SIGSTOP) != 0)
            return false;
        int raw = 0;
        pid_t waited;
        while ((waited = ::waitpid(pid, &raw, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (waited != pid || !WIFSTOPPED(raw))
            return false;
        if (done())
            return true;
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a step of the child's work
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // A final line end adds no empty line: "a\nb\n" gives {"a", "b"}, "a\n\nb" keeps the empty
    // middle line, and "" gives none.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

void ExpectOneLineMessage(const CliResult& r, const std::string& part)
{
    const auto lines = Lines(r.err);
    // ASSERT returns from this helper only, so lines[0] below is never read from an empty vector;
    // the calling test goes on.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(lines[0].rfind("stillcutter-cli: ", 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(part), std::string::npos) << "expected '" << part << "' in: " << r.err;
}

}  // namespace clitest
