// What stillcutter-cli prints of itself: --help (its commands and options from the tables),
// --version, --video-kinds and the completion's words.
#include "cli_options.h"
#include "cli_table.h"
#include "media/file_kinds.h"

#include <algorithm>
#include <string>
#include <string_view>

#ifndef STILLCUTTER_VERSION
#define STILLCUTTER_VERSION "unknown"
#endif

namespace {

constexpr size_t kHelpWidth = 80;
constexpr size_t kEntryColumn = 28;  // where a command's or an option's text starts

// `left` padded to `column` (on a line of its own when it reaches it), then `text` flowed from
// that column up to the help's width.
void AppendEntry(std::string& help, const std::string& left, std::string_view text, size_t column = kEntryColumn)
{
    std::string line = left;
    if (!line.empty() && line.size() + 1 > column) {
        help += line + '\n';
        line.clear();
    }
    line.resize(column, ' ');
    bool lineEmpty = true;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
            help += line + '\n';
            line.assign(column, ' ');
            lineEmpty = true;
        }
        line += lineEmpty ? "" : " ";
        line += word;
        lineEmpty = false;
    }
    help += line + '\n';
}

// An option's left column: "  --start N", "  -q, --quiet", or "      --version" among options
// with short names.
std::string OptionColumn(const CliOption& option, bool shortNamesAround)
{
    std::string left = "  ";
    if (!option.shortName.empty())
        left += option.shortName + ", ";
    else if (shortNamesAround)
        left += "    ";
    left += option.name;
    if (option.value == OptionValue::kRequired)
        left += " " + option.valueName;
    else if (option.value == OptionValue::kOptional)
        left += "[=" + option.valueName + "]";
    return left;
}

void AppendOptions(std::string& help, HelpGroup group, const std::string& heading)
{
    bool shortNames = false;
    for (const CliOption& option : OptionTable())
        shortNames = shortNames || (option.group == group && !option.shortName.empty());
    help += "\n" + heading + "\n";
    for (const CliOption& option : OptionTable())
        if (option.group == group)
            AppendEntry(help, OptionColumn(option, shortNames), option.help);
}

}  // namespace

std::string VersionText()
{
    return std::string("stillcutter-cli ") + STILLCUTTER_VERSION + "\n";
}

std::string VideoKindsText()
{
    std::string text;
    for (const media::FileKind& kind : media::VideoFileKinds()) {
        text += kind.name;
        for (const auto* list : {&kind.extensions, &kind.mimeTypes}) {
            text += '\t';
            for (size_t i = 0; i < list->size(); ++i)
                text += (i ? " " : "") + std::string((*list)[i]);
        }
        text += '\n';
    }
    return text;
}

std::string HelpText()
{
    std::string help = "Usage: stillcutter-cli [OPTIONS] COMMAND ARGUMENTS\n\n";
    AppendEntry(help, "",
                "Turns the first video stream of a video file (" + media::KindNamesText() +
                    " files: see --video-kinds) into stills: uncompressed 24-bit RGB TIFF by default "
                    "(48-bit with --depth 16), the same files under the same names as the Stillcutter "
                    "dialog program writes; or TIFF compressed with Deflate, PNG or JPEG (--format).",
                0);

    help += "\nCommands:\n";
    for (const CommandEntry& command : CommandTable())
        AppendEntry(help, "  " + std::string(command.helpName), command.help);

    AppendOptions(help, HelpGroup::kCommands, "Options:");
    AppendOptions(help, HelpGroup::kPicture, "Picture options (convert and frame; all off by default):");
    AppendOptions(help, HelpGroup::kStill, "Still options (convert and frame):");
    AppendOptions(help, HelpGroup::kOther, "Other options:");

    help += "\nFrame numbers are plain decimal numbers (digits only) from 0 to 4294967295.\n";
    help += "\nExit status:\n";
    constexpr size_t kStatusColumn = 7;
    AppendEntry(help, "  0", "everything asked for was written", kStatusColumn);
    AppendEntry(help, "  1",
                "the file cannot be opened or decoded, it has no video stream, the range holds no frame, "
                "the frame rate cannot name frames or (frame) is below 1 frame a second, N is not a "
                "frame of the stream, the output folder is missing or too full, or a file or standard "
                "output cannot be written (the run stops there and leaves no partial file)",
                kStatusColumn);
    AppendEntry(help, "  2",
                "usage error (unknown option, a number that is not a plain decimal or is larger than "
                "4294967295, a step of 0, a time in neither form, a field order, pixel aspect ratio, "
                "depth, still format, quality or chroma not taken, --square-pixels where the stream "
                "states no pixel aspect ratio from 1:16 to 16:1 and --sar gives none, a --format that "
                "disagrees with OUT's extension, --depth 16 with jpeg, --quality or --chroma without "
                "jpeg, an OUT naming an image format not written (.bmp, .gif, .webp, .ppm, .exr), OUT "
                "\"-\" with standard output on a terminal)",
                kStatusColumn);
    AppendEntry(help, "  130",
                "interrupted (Ctrl-C): the frame in hand was finished, no partial file is left; or the "
                "pass over the file as it opened was stopped, nothing written",
                kStatusColumn);
    return help;
}

std::string CompletionWordsText()
{
    std::string text;
    for (const CliOption& option : OptionTable()) {
        if (option.group == HelpGroup::kHidden)
            continue;
        std::string rest;
        switch (option.value) {
        case OptionValue::kNone:
            rest = "flag";
            break;
        case OptionValue::kRequired:
            rest = option.valueIsFile ? "file" : "value";
            break;
        case OptionValue::kOptional:
            rest = "optional";
            break;
        }
        rest += " " + CommandWords(option.commands, ",");
        for (const std::string& choice : option.choices)
            rest += " " + choice;
        for (const std::string& name : {option.name, option.shortName})
            if (!name.empty())
                text += name + " " + rest + "\n";
    }
    return text;
}
