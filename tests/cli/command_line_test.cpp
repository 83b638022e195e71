// The command line as a whole, read by the table of options: the first error is the one told,
// --help and its kind win over everything else, "--" ends the options, "-" is an operand; and the
// help text lists every option.
#include "cli_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixtures.h"

using clitest::Joined;

namespace {

// What the whole line keeps, whichever options it holds.
TEST(CliCommandLine, RulesOfTheWholeLine)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
        CliCommand command;
        std::vector<std::string> operands;
    } cases[] = {
        // The first error is the one told, a trailing option without its value too.
        {{"convert", "f", "o", "--fast", "--depth", "12"}, "unknown option '--fast'", CliCommand::kHelp, {}},
        {{"convert", "f", "o", "--depth", "12", "--end"}, "'12' after --depth is not 8 or 16", CliCommand::kHelp, {}},
        // Options given to a command they do not belong to: convert's told before info's.
        {{"frame", "f", "0", "x.tif", "--json", "--skip-existing"}, "option '--skip-existing' belongs to convert only",
         CliCommand::kFrame, {"f", "0", "x.tif"}},
        // --help, then --version, then --video-kinds win over everything else.
        {{"--fast", "convert", "--depth", "12", "--help"}, "", CliCommand::kHelp, {}},
        {{"--video-kinds", "--version", "explode"}, "", CliCommand::kVersion, {}},
        {{"info", "--video-kinds", "-h"}, "", CliCommand::kHelp, {}},
        {{"--video-kinds", "--depth", "12"}, "", CliCommand::kVideoKinds, {}},
        // "--" ends the options; "-" is an operand; an optional value never takes the next word.
        {{"info", "--", "-x"}, "", CliCommand::kInfo, {"-x"}},
        {{"frame", "f", "0", "--", "--depth"}, "", CliCommand::kFrame, {"f", "0", "--depth"}},
        {{"frame", "-", "0", "-"}, "", CliCommand::kFrame, {"-", "0", "-"}},
        {{"convert", "--deinterlace", "all", "o"}, "", CliCommand::kConvert, {"all", "o"}},
        {{"convert", "--start=7", "f", "--end", "9", "o"}, "", CliCommand::kConvert, {"f", "o"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        EXPECT_EQ(parsed.usageError, c.error);
        EXPECT_EQ(parsed.options.command, c.command);
        EXPECT_EQ(parsed.options.operands, c.operands);
    }
}

// The help lists every option the completion offers, in lines of at most 80 columns; the
// completion's own option is not in it.
TEST(CliHelp, ListsEveryOptionWithin80Columns)
{
    const std::string help = HelpText();
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    std::istringstream words(CompletionWordsText());
    size_t options = 0;
    for (std::string line; std::getline(words, line); ++options) {
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_NE(help.find(name + (name.size() == 2 ? "," : "")), std::string::npos) << name;
    }
    EXPECT_GE(options, 20u);  // the words were read
    EXPECT_EQ(help.find("--completion-words"), std::string::npos);
}

}  // namespace
