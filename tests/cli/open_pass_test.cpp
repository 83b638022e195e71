// The pass an open makes over a file (every packet of a Matroska file without cues), run in
// this process: shown with --progress, and ended by Ctrl-C (or a termination request) with the
// conversion's exit status, nothing written. The pass is held at its reports through the
// open's hook, where the test sends the signal or lets time pass.
#include "cli_runner.h"
#include "in_process.h"
#include "support/fixtures.h"
#include "support/other_containers.h"
#include "video_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace clitest;

namespace {

// The pass hook for the life of this object.
class PassHookScope {
public:
    explicit PassHookScope(std::function<void(int64_t, int64_t)> hook) { SetOpenPassHook(std::move(hook)); }
    ~PassHookScope() { SetOpenPassHook({}); }
    PassHookScope(const PassHookScope&) = delete;
    PassHookScope& operator=(const PassHookScope&) = delete;
};

TEST(CliOpenPass, AnInterruptEndsThePassAndTheCommandWritingNothing)
{
    const std::string clip = fixtures::MatroskaWithoutCues();
    const struct {
        const char* name;
        std::vector<std::string> args;  // "{out}": the output folder
        int signal;
        int status;
    } cases[] = {
        {"info, Ctrl-C", {"info", clip}, SIGINT, 130},
        {"frame, Ctrl-C", {"frame", clip, "3", "{out}/f.tif"}, SIGINT, 130},
        {"convert, Ctrl-C", {"convert", clip, "{out}"}, SIGINT, 130},
        {"convert, a termination request", {"convert", clip, "{out}"}, SIGTERM, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = fixtures::ScratchDir();
        std::vector<std::string> args;
        for (std::string a : c.args)
            args.push_back(a.rfind("{out}", 0) == 0 ? out + a.substr(5) : a);
        int reports = 0;
        Outcome r;
        std::string printed;
        {
            PassHookScope hook([&](int64_t, int64_t) {
                if (++reports == 1)
                    std::raise(c.signal);
            });
            testing::internal::CaptureStdout();
            r = RunInProcess(args);
            printed = testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(reports, 1);  // the pass ended at its next step
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "stillcutter-cli: interrupted while reading '" + clip + "'\n");
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
    // Uninterrupted, the same commands run whole.
    const std::string out = fixtures::ScratchDir();
    EXPECT_EQ(RunInProcess({"convert", clip, out, "--end", "2"}).status, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 3);
}

// A pass of about 1.3 s (held 40 ms at each of its reports) against the meter's pace: --progress
// prints it as lines, once a second; without the option (standard error being no terminal) or
// with -q nothing is shown.
TEST(CliOpenPass, ProgressShowsALongPassAsLines)
{
    const std::string clip = fixtures::MatroskaWithoutCues();
    const std::string lead = "scanning '" + clip + "': ";
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool lines;
    } cases[] = {
        {"--progress", {"--progress"}, true},
        {"no option, no terminal", {}, false},
        {"--progress -q", {"--progress", "-q"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"info", clip};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome r;
        {
            PassHookScope hook([](int64_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
            testing::internal::CaptureStdout();
            r = RunInProcess(args);
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(r.status, 0) << r.err;
        if (!c.lines) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        const std::vector<std::string> shown = Lines(r.err);
        ASSERT_FALSE(shown.empty());
        int before = -1;
        for (const std::string& text : shown) {
            ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
            const std::string number = text.substr(lead.size(), text.size() - lead.size() - 1);
            ASSERT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                        text.back() == '%')
                << text;
            const int percent = std::stoi(number);
            EXPECT_GT(percent, before);
            EXPECT_LE(percent, 100);
            before = percent;
        }
    }
}

}  // namespace
