#include "cli_options.h"

#include "cli_table.h"
#include "stills/name_pattern.h"

#include <limits>
#include <optional>
#include <string>

namespace {

// The options given, each read without fault, in the order given.
using GivenOptions = std::vector<const CliOption*>;

bool IsGiven(const GivenOptions& given, const CliOption& option)
{
    for (const CliOption* g : given)
        if (g == &option)
            return true;
    return false;
}

// The first option given to a command it does not belong to: "option '--start' belongs to
// convert only". Those of convert are looked for first, then those of info, then those of the
// commands that write stills, then any other.
std::string OptionNotBelonging(const GivenOptions& given, CommandSet command)
{
    for (const CommandSet scope : {kForConvert, kForInfo, kForStills, kForAll})
        for (const CliOption* option : given)
            if ((option->commands == scope || scope == kForAll) && !(option->commands & command))
                return "option '" + option->name + "' belongs to " + CommandWords(option->commands) + " only";
    return "";
}

// Settles the still format in force: --format's, else (frame) the one OUT's extension names,
// else the default. A --format that OUT's extension contradicts, or a depth the format does not
// take (--depth 16 or --hdr keep with an 8-bit format), is the usage error returned.
std::string SettleStillFormat(CliOptions& o)
{
    if (o.command == CliCommand::kFrame) {
        const std::string& out = o.operands[2];
        const std::string extension = stills::ExtensionOf(out);
        if (const stills::StillFormat* named = stills::FormatOfExtension(extension)) {
            if (!o.formatGiven) {
                o.still.format = named->id;
            } else {
                const stills::StillFormat& given = stills::FormatOf(o.still.format);
                bool agrees = false;
                for (std::string_view e : given.extensions)
                    agrees = agrees || e == extension;
                if (!agrees)
                    return "option '--format " + std::string(given.name) + "' disagrees with the extension of '" +
                           out + "'";
            }
        }
    }
    const stills::StillFormat& format = stills::FormatOf(o.still.format);
    if (o.picture.depth == 16 && !format.takes16Bit)
        return "16-bit stills cannot be " + std::string(format.title) + " (8 bits a sample): '--depth 16' with " +
               std::string(format.name);
    if (o.picture.hdr == media::HdrMode::Keep && !format.takes16Bit)
        return "HDR cannot be kept in " + std::string(format.title) + " stills (8 bits a sample): '--hdr keep' with " +
               std::string(format.name);
    return "";
}

}  // namespace

PlainNumber ParsePlainNumber(const std::string& text)
{
    if (text.empty())
        return {0, NumberFault::kNotDigits};
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    uint32_t value = 0;
    bool tooLarge = false;  // read on all the same: a later letter makes it no number at all
    for (char c : text) {
        if (c < '0' || c > '9')
            return {0, NumberFault::kNotDigits};
        const uint32_t digit = static_cast<uint32_t>(c - '0');
        if (tooLarge || value > (kMax - digit) / 10)
            tooLarge = true;
        else
            value = value * 10 + digit;
    }
    if (tooLarge)
        return {0, NumberFault::kTooLarge};
    return {value, NumberFault::kNone};
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    std::string& error = parsed.usageError;
    const auto fail = [&error](const std::string& message) {
        if (error.empty())  // the first error on the line is the one told
            error = message;
    };
    GivenOptions given;
    std::vector<std::string> words;
    bool onlyOperands = false;
    // A word right after an option whose value is optional and given only after an '='
    // ("--scenes 20"): the likely cause of too many arguments.
    std::string strayValue, strayOption;
    const CliOption* lastBare = nullptr;  // the option just before, when its value may follow an '='

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand (frame's OUT for standard output).
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            if (lastBare && strayValue.empty()) {
                strayValue = arg;
                strayOption = lastBare->name;
            }
            lastBare = nullptr;
            words.push_back(arg);
            continue;
        }
        lastBare = nullptr;
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        const CliOption* option = FindOption(arg);
        if (!option) {
            fail("unknown option '" + arg + "'");
            continue;
        }
        OptionText value;
        if (option->value == OptionValue::kOptional && arg == option->name)
            lastBare = option;
        if (arg.size() > option->name.size() && arg[option->name.size()] == '=') {
            value = arg.substr(option->name.size() + 1);
        } else if (option->value == OptionValue::kRequired) {
            if (i + 1 >= args.size()) {
                fail("option '" + option->name + "' needs " + option->needs);
                continue;
            }
            value = args[++i];
        }
        if (option->take) {
            if (const std::string fault = option->take(value, o); !fault.empty()) {
                fail("'" + value.value_or("") + "' after " + option->name +
                     (option->value == OptionValue::kOptional ? "=" : "") + " " + fault);
                continue;
            }
        }
        given.push_back(option);
    }

    for (const CliOption& option : OptionTable()) {
        if (option.answer && IsGiven(given, option)) {
            parsed = {};
            parsed.options.command = *option.answer;
            return parsed;
        }
    }
    if (!error.empty())
        return parsed;
    if (words.empty()) {
        error = "no command given (info, convert or frame)";
        return parsed;
    }
    const CommandEntry* found = nullptr;
    for (const CommandEntry& c : CommandTable())
        if (words[0] == c.word)
            found = &c;
    if (!found) {
        error = "unknown command '" + words[0] + "' (info, convert or frame)";
        return parsed;
    }
    o.command = found->command;
    o.operands.assign(words.begin() + 1, words.end());
    if (o.operands.size() != found->operands) {
        error = std::string(o.operands.size() < found->operands ? "too few" : "too many") + " arguments for " +
                std::string(found->word) + " (" + std::string(found->form) + ")";
        if (o.operands.size() > found->operands && !strayValue.empty())
            error += ": '" + strayValue + "' follows " + strayOption + ", whose value goes after an '=' (" +
                     strayOption + "=" + strayValue + ")";
        return parsed;
    }
    if (error = OptionNotBelonging(given, found->bit); !error.empty())
        return parsed;
    if (found->bit & kForStills) {
        if (error = SettleStillFormat(o); !error.empty())
            return parsed;
    }
    for (const CliOption& option : OptionTable()) {
        if (option.fits && IsGiven(given, option) && !option.fits(o)) {
            error = "option '" + option.name + "' goes with " + option.goesWith;
            return parsed;
        }
    }
    for (const CliOption& option : OptionTable()) {
        if (!IsGiven(given, option))
            continue;
        for (const std::string& other : option.notWith) {
            const CliOption* with = FindOption(other);
            if (with && IsGiven(given, *with)) {
                error = "options '" + option.name + "' and '" + other + "' cannot be used together";
                return parsed;
            }
        }
    }
    if (o.namePattern && !stills::ParseNamePattern(*o.namePattern, error))
        return parsed;
    if (o.command == CliCommand::kFrame) {
        if (const std::string fault = ReadFrameNumber(o.operands[1], o.frame); !fault.empty())
            error = "'" + o.operands[1] + "' " + fault;
    }
    return parsed;
}
