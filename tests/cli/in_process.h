// Commands of stillcutter-cli run in this test process (the program's own code but its main()),
// for tests that replace a system call or reach into a command through a hook.
#pragma once

#include "cli_options.h"
#include "commands.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace clitest {

// A command that runs installs the program's interrupt handlers; the test program gets its
// own dispositions back afterwards.
class KeepSignalDispositions {
public:
    KeepSignalDispositions()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], nullptr, &m_saved[i]);
    }
    ~KeepSignalDispositions()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &m_saved[i], nullptr);
    }
    KeepSignalDispositions(const KeepSignalDispositions&) = delete;
    KeepSignalDispositions& operator=(const KeepSignalDispositions&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGXFSZ};
    struct sigaction m_saved[std::size(kSignals)] {};
};

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs a command line of info, convert or frame in this process, with its standard error
// captured.
inline Outcome RunInProcess(const std::vector<std::string>& args)
{
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_EQ(parsed.usageError, "");
    KeepSignalDispositions keep;
    testing::internal::CaptureStderr();
    Outcome outcome;
    switch (parsed.options.command) {
    case CliCommand::kInfo:
        outcome.status = RunInfo(parsed.options);
        break;
    case CliCommand::kFrame:
        outcome.status = RunFrame(parsed.options);
        break;
    default:
        outcome.status = RunConvert(parsed.options);
        break;
    }
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

}  // namespace clitest
