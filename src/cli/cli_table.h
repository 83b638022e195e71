// The commands and options of stillcutter-cli, each declared once: a command's word, operands
// and help; an option's names, its value, the commands it belongs to, how its value is read
// into CliOptions, what it goes with, and its help. The parser (cli_options.cpp), the help
// text and the bash completion's lists (cli_texts.cpp) all come from these tables.
#pragma once

#include "cli_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A set of commands, as bits.
using CommandSet = uint8_t;
inline constexpr CommandSet kForInfo = 1;
inline constexpr CommandSet kForConvert = 2;
inline constexpr CommandSet kForFrame = 4;
inline constexpr CommandSet kForStills = kForConvert | kForFrame;  // the commands that write stills
inline constexpr CommandSet kForAll = kForInfo | kForConvert | kForFrame;

struct CommandEntry {
    std::string_view word;  // "convert"
    CliCommand command;
    CommandSet bit;
    size_t operands;
    // The command's form in the message of too few or too many arguments.
    std::string_view form;
    std::string_view helpName;  // the help's left column: "convert FILE OUTDIR"
    std::string_view help;      // flowed into the help's right column
};

// info, convert and frame, in the order the help lists them.
std::span<const CommandEntry> CommandTable();
// "convert and frame" of a set.
std::string CommandWords(CommandSet commands, std::string_view apart = " and ");

enum class OptionValue : uint8_t {
    kNone,      // a flag: "--name" alone ("--name=..." is no option)
    kRequired,  // "--name VALUE" or "--name=VALUE"
    kOptional,  // "--name" alone or "--name=VALUE", never the next word
};

// Where --help lists an option.
enum class HelpGroup : uint8_t { kCommands, kPicture, kStill, kOther, kHidden };

// An option's value as the command line gives it: none for a flag, or for an optional value
// not given.
using OptionText = std::optional<std::string>;

struct CliOption {
    std::string name{};       // "--start"
    std::string shortName{};  // "-q", or empty
    OptionValue value = OptionValue::kNone;
    // The value's name in the help: "N" ("--start N"), "all" ("--deinterlace[=all]").
    std::string valueName{};
    // What a missing value is, for "option '--start' needs a frame number".
    std::string needs{};
    std::vector<std::string> choices{};  // the fixed values the completion offers
    bool valueIsFile = false;          // the completion offers file names for the value
    CommandSet commands = kForAll;
    // An option that is an answer of its own (--help): given anywhere, it wins over
    // everything else on the line, the first in the table's order over the others.
    std::optional<CliCommand> answer{};
    // Reads the value into `options`: "" when taken, else what is wrong with it ("is not tff
    // or bff"). Null for an answer.
    std::string (*take)(const OptionText& value, CliOptions& options) = nullptr;
    // What must hold for the option to stand once the whole line is read (and the still format
    // settled), and what it names in "option '--sar' goes with --square-pixels".
    bool (*fits)(const CliOptions& options) = nullptr;
    std::string goesWith{};
    // The options it cannot be given with: "options '--frames' and '--every' cannot be used
    // together" (each pair named once, by the option that comes first in the table).
    std::vector<std::string> notWith{};
    HelpGroup group = HelpGroup::kOther;
    std::string help{};  // flowed into the help's right column
};

// Every option, in the order the help lists them.
const std::vector<CliOption>& OptionTable();
// The option `arg` is as the command line writes it ("--start", "--start=5", "-q"), or null.
const CliOption* FindOption(const std::string& arg);

// The frame number `text` into `value`: "" when it is one, else what is wrong with it ("is not a
// frame number (digits 0-9)").
std::string ReadFrameNumber(const std::string& text, uint32_t& value);
