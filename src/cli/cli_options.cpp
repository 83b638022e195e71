#include "cli_options.h"

#include "media/file_kinds.h"

#include <limits>
#include <optional>
#include <string>

#ifndef STILLCUTTER_VERSION
#define STILLCUTTER_VERSION "unknown"
#endif

namespace {

struct CommandWord {
    const char* word;
    CliCommand command;
    size_t operands;
};

constexpr CommandWord kCommands[] = {
    {"info", CliCommand::kInfo, 1},
    {"convert", CliCommand::kConvert, 2},
    {"frame", CliCommand::kFrame, 3},
};

// "--name=value" or "--name value": the value, or an error.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value, std::string& error, const char* what = nullptr)
{
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        error = "option '" + name + "' needs " +
                (what ? what : name.find("-time") != std::string::npos ? "a time" : "a frame number");
        return false;
    }
    value = args[++i];
    return true;
}

bool IsOption(const std::string& arg, const std::string& name)
{
    return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                           arg[name.size()] == '=');
}

// The frame number `text`, given `where` (" after --start", or "" for frame's N); false with
// the usage error naming it when it is none.
bool TakeFrameNumber(const std::string& text, const std::string& where, uint32_t& value,
                     std::string& error)
{
    const PlainNumber number = ParsePlainNumber(text);
    switch (number.fault) {
    case NumberFault::kNone:
        value = number.value;
        return true;
    case NumberFault::kNotDigits:
        error = "'" + text + "'" + where + " is not a frame number (digits 0-9)";
        return false;
    case NumberFault::kTooLarge:
        error = "'" + text + "'" + where + " is too large for a frame number (at most " +
                std::to_string(std::numeric_limits<uint32_t>::max()) + ")";
        return false;
    }
    return false;
}

// A sample aspect ratio "N:M" (or "N/M"): whole numbers from 1, the ratio from 1/16 to 16.
bool ParseAspect(const std::string& text, int& num, int& den)
{
    const size_t colon = text.find_first_of(":/");
    if (colon == std::string::npos)
        return false;
    const PlainNumber n = ParsePlainNumber(text.substr(0, colon));
    const PlainNumber d = ParsePlainNumber(text.substr(colon + 1));
    if (n.fault != NumberFault::kNone || d.fault != NumberFault::kNone || !media::ValidSampleAspect(n.value, d.value))
        return false;
    num = static_cast<int>(n.value);
    den = static_cast<int>(d.value);
    return true;
}

// Digits only, at least one and at most `most`.
bool AllDigits(const std::string& text, size_t most)
{
    if (text.empty() || text.size() > most)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

std::optional<TimeValue> ParseTime(const std::string& text)
{
    // The whole seconds and the digits of the fraction, apart.
    std::string whole = text, fraction;
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        if (!AllDigits(fraction, 9))
            return std::nullopt;
    }
    uint64_t seconds = 0;
    if (whole.find(':') == std::string::npos) {
        if (!AllDigits(whole, 10))
            return std::nullopt;
        seconds = std::stoull(whole);
    } else {
        // HH:MM:SS, minutes and seconds of two digits each, below 60.
        const size_t a = whole.find(':'), b = whole.find(':', a + 1);
        if (b == std::string::npos)
            return std::nullopt;
        const std::string h = whole.substr(0, a), m = whole.substr(a + 1, b - a - 1), sec = whole.substr(b + 1);
        if (!AllDigits(h, 6) || m.size() != 2 || !AllDigits(m, 2) || sec.size() != 2 || !AllDigits(sec, 2) ||
            std::stoul(m) >= 60 || std::stoul(sec) >= 60)
            return std::nullopt;
        seconds = std::stoull(h) * 3600 + std::stoull(m) * 60 + std::stoull(sec);
    }
    TimeValue t;
    for (size_t i = 0; i < fraction.size(); ++i)
        t.denominator *= 10;
    t.numerator = seconds * t.denominator + (fraction.empty() ? 0 : std::stoull(fraction));
    return t;
}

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
    bool help = false;
    bool version = false;
    bool videoKinds = false;
    bool onlyOperands = false;
    std::vector<std::string> words;
    std::vector<std::string> convertOnly;
    std::vector<std::string> infoOnly;
    std::vector<std::string> stillOnly;  // options of the commands that write stills
    media::PictureOptions& picture = o.picture;
    bool fieldOrderGiven = false, sarGiven = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        std::string value;
        if (arg == "--") {
            onlyOperands = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--video-kinds") {
            videoKinds = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--progress") {
            o.progressLines = true;
        } else if (arg == "--skip-existing") {
            o.skipExisting = true;
            convertOnly.push_back(arg);
        } else if (arg == "--json") {
            o.json = true;
            infoOnly.push_back(arg);
        } else if (IsOption(arg, "--start") || IsOption(arg, "--end")) {
            const std::string name = IsOption(arg, "--start") ? "--start" : "--end";
            if (!TakeValue(args, i, name, value, error))
                continue;
            uint32_t number = 0;
            std::string numberError;
            if (!TakeFrameNumber(value, " after " + name, number, numberError)) {
                if (error.empty())
                    error = numberError;
                continue;
            }
            (name == "--start" ? o.start : o.end) = number;
            convertOnly.push_back(name);
        } else if (IsOption(arg, "--start-time") || IsOption(arg, "--end-time")) {
            const std::string name = IsOption(arg, "--start-time") ? "--start-time" : "--end-time";
            if (!TakeValue(args, i, name, value, error))
                continue;
            const std::optional<TimeValue> time = ParseTime(value);
            if (!time) {
                if (error.empty())
                    error = "'" + value + "' after " + name + " is not a time (seconds such as 12.5, or HH:MM:SS[.fff])";
                continue;
            }
            (name == "--start-time" ? o.startTime : o.endTime) = time;
            convertOnly.push_back(name);
        } else if (IsOption(arg, "--every")) {
            if (!TakeValue(args, i, "--every", value, error))
                continue;
            uint32_t number = 0;
            std::string numberError;
            if (!TakeFrameNumber(value, " after --every", number, numberError) || number == 0) {
                if (error.empty())
                    error = numberError.empty() ? "'" + value + "' after --every is not a step of 1 frame or more"
                                                : numberError;
                continue;
            }
            o.every = number;
            convertOnly.push_back("--every");
        } else if (IsOption(arg, "--deinterlace")) {
            const std::string mode = arg.size() > 13 ? arg.substr(14) : "";
            if (arg.size() > 13 && mode != "all") {
                if (error.empty())
                    error = "'" + mode + "' after --deinterlace= is not 'all'";
                continue;
            }
            picture.deinterlace = mode == "all" ? media::Deinterlace::All : media::Deinterlace::Interlaced;
            stillOnly.push_back("--deinterlace");
        } else if (IsOption(arg, "--field-order")) {
            if (!TakeValue(args, i, "--field-order", value, error, "tff or bff"))
                continue;
            if (value != "tff" && value != "bff") {
                if (error.empty())
                    error = "'" + value + "' after --field-order is not tff or bff";
                continue;
            }
            picture.fieldOrder = value == "tff" ? media::FieldOrder::Top : media::FieldOrder::Bottom;
            fieldOrderGiven = true;
            stillOnly.push_back("--field-order");
        } else if (arg == "--square-pixels") {
            picture.squarePixels = true;
            stillOnly.push_back(arg);
        } else if (arg == "--keep-orientation") {
            picture.keepOrientation = true;
            stillOnly.push_back(arg);
        } else if (IsOption(arg, "--sar")) {
            if (!TakeValue(args, i, "--sar", value, error, "a ratio N:M"))
                continue;
            if (!ParseAspect(value, picture.sarNum, picture.sarDen)) {
                if (error.empty())
                    error = "'" + value + "' after --sar is not a pixel aspect ratio N:M from 1:16 to 16:1";
                continue;
            }
            sarGiven = true;
            stillOnly.push_back("--sar");
        } else if (IsOption(arg, "--depth")) {
            if (!TakeValue(args, i, "--depth", value, error, "8 or 16"))
                continue;
            if (value != "8" && value != "16") {
                if (error.empty())
                    error = "'" + value + "' after --depth is not 8 or 16";
                continue;
            }
            picture.depth = value == "16" ? 16 : 8;
            stillOnly.push_back("--depth");
        } else if (error.empty()) {
            error = "unknown option '" + arg + "'";
        }
    }

    if (help) {
        parsed = {};
        parsed.options.command = CliCommand::kHelp;
        return parsed;
    }
    if (version) {
        parsed = {};
        parsed.options.command = CliCommand::kVersion;
        return parsed;
    }
    if (videoKinds) {
        parsed = {};
        parsed.options.command = CliCommand::kVideoKinds;
        return parsed;
    }
    if (!error.empty())
        return parsed;
    if (words.empty()) {
        error = "no command given (info, convert or frame)";
        return parsed;
    }
    const CommandWord* found = nullptr;
    for (const CommandWord& c : kCommands)
        if (words[0] == c.word)
            found = &c;
    if (!found) {
        error = "unknown command '" + words[0] + "' (info, convert or frame)";
        return parsed;
    }
    o.command = found->command;
    o.operands.assign(words.begin() + 1, words.end());
    if (o.operands.size() != found->operands) {
        static const char* const kForms[] = {"info FILE", "convert FILE OUTDIR [--start N] [--end M] [--every N]",
                                             "frame FILE N OUT.tif|-"};
        error = std::string(o.operands.size() < found->operands ? "too few" : "too many") +
                " arguments for " + found->word + " (" +
                kForms[static_cast<int>(found->command) - static_cast<int>(CliCommand::kInfo)] + ")";
        return parsed;
    }
    if (o.command != CliCommand::kConvert && !convertOnly.empty()) {
        error = "option '" + convertOnly.front() + "' belongs to convert only";
        return parsed;
    }
    if (o.command != CliCommand::kInfo && !infoOnly.empty()) {
        error = "option '" + infoOnly.front() + "' belongs to info only";
        return parsed;
    }
    if (o.command == CliCommand::kInfo && !stillOnly.empty()) {
        error = "option '" + stillOnly.front() + "' belongs to convert and frame only";
        return parsed;
    }
    if (fieldOrderGiven && picture.deinterlace == media::Deinterlace::Off) {
        error = "option '--field-order' goes with --deinterlace";
        return parsed;
    }
    if (sarGiven && !picture.squarePixels) {
        error = "option '--sar' goes with --square-pixels";
        return parsed;
    }
    if ((o.start && o.startTime) || (o.end && o.endTime)) {
        error = o.start && o.startTime ? "options '--start' and '--start-time' cannot be used together"
                                       : "options '--end' and '--end-time' cannot be used together";
        return parsed;
    }
    if (o.command == CliCommand::kFrame)
        TakeFrameNumber(o.operands[1], "", o.frame, error);
    return parsed;
}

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
    return R"(Usage: stillcutter-cli [OPTIONS] COMMAND ARGUMENTS

Turns the first video stream of a video file ()" + media::KindNamesText() + R"( files: see
--video-kinds) into uncompressed 24-bit RGB TIFF stills (48-bit with --depth 16), the same
files under the same names as the Stillcutter dialog program writes.

Commands:
  info FILE                 print the stream's properties as "key: value" lines:
                            width, height, frames (the number of frames), last_frame,
                            fps (rate / scale, as "%g"), rate, scale, and duration,
                            shown as the dialog shows it: HH:MM:SS of the whole seconds
                            of the stream plus one (250 frames at 25 fps: 00:00:11);
                            frames_source too when the count is not the header's (a
                            capture never finished): "index" or "movi" (the chunks
                            the file holds), and for MP4 and Matroska "sample_table"
                            or "demux_pass" (a pass over the packets). A variable-rate
                            stream (its frames' durations differ by more than a tick
                            of its time base) says "rate: variable" and its average
                            rate (average_rate, fps) instead of rate and scale; then
                            codec (the four-character code and
                            FFmpeg's name), pixel_format, bit_depth,
                            sample_aspect_ratio, display_aspect_ratio and field_order
                            (progressive, tff, bff, mixed or unknown) of the first
                            frames, each "unknown" when there is nothing to tell
  convert FILE OUTDIR       write frames as OUTDIR/HH,MM,SS,FF.tif, named by their
                            timecode (FF: the frame within its second; for a
                            variable-rate stream, SS is the whole second of the
                            frame's presentation time from the first frame's and FF
                            counts the frames of that second from 00); OUTDIR must
                            exist and is used as given. Files of the same names are
                            replaced; other files are left alone.
  frame FILE N OUT.tif      write frame N (counted from 0) as OUT.tif: a name ending
                            .tif or .tiff (any case) or naming no image format; one
                            whose extension says another format (.png, .jpg, .jpeg,
                            .bmp, .gif, .webp, .ppm, .exr) is refused. OUT "-" writes
                            the still to standard output (a pipe or a file, never a
                            terminal); a file named "-" is "./-"

Options:
  --start N                 (convert) first frame, default 0
  --end M                   (convert) last frame, inclusive, default the last frame;
                            an end past the last frame is taken as the last frame
  --start-time T            (convert) the first frame whose start is at or after time T
  --end-time T              (convert) the last frame whose start is at or before time T
                            (T: seconds such as 12.5, or HH:MM:SS[.fff]; frame k starts at
                            k x scale / rate seconds, or for a variable-rate stream when
                            it is presented; an end past the last frame is taken as the
                            last frame)
  --every N                 (convert) every N-th frame of the range: its first frame, then
                            N frames on, and so on up to its end; stills keep their own
                            frame's name
  --json                    (info) print one JSON object instead of "key: value" lines:
                            width, height, frames, last_frame, rate, scale and fps as
                            numbers (last_frame null without frames, fps null when the
                            rate is no number), file, frames_source (always: "header",
                            "index", "movi", "sample_table" or "demux_pass") and
                            duration as strings; a variable-rate stream's rate is
                            "variable", its scale null and average_rate "N/M"; then
                            "schema": 4 and the codec's and pictures' members, null
                            where the text form says unknown; then kind (the kind of
                            file), codec_tag (the container's code for the codec, null
                            where it gives none), turns (clockwise quarter turns that
                            stand the pictures upright) and the stills' still_width,
                            still_height and still_display_aspect_ratio (turned)
  --skip-existing           (convert) keep files that are already there and complete
                            (of the right size), so that a cut-short run can resume

Picture options (convert and frame; all off by default):
  --deinterlace[=all]       deinterlace each interlaced frame (motion-adaptive, from the
                            frame and its neighbours; the same still however it is
                            reached); =all also the frames the stream flags progressive.
                            Streams that never flag their frames (raw, HuffYUV) have
                            every frame deinterlaced
  --field-order tff|bff     the field order to deinterlace with; by default each
                            frame's own, top field first where the stream says none
  --square-pixels           resample each still across to square pixels: width x pixel
                            aspect ratio, rounded to an even number, height kept
  --sar N:M                 the pixel aspect ratio for --square-pixels (1:16 to 16:1);
                            by default the codec's, else the file's (vprp), either
                            taken only within that range
  --depth 8|16              bits a sample of the stills; 16 writes 48-bit RGB TIFF,
                            converted at 16 bits from YUV sources of any depth, every
                            bit kept from RGB and grey ones of more (8-bit RGB, grey
                            and palette sources are scaled by 257, which the summary
                            says)
  --keep-orientation        stills as the frames are stored: not turned upright by the
                            stream's display matrix (a phone's recording held upright)
  --progress                print progress as plain lines (for logs): of a conversion,
                            and of the pass over the file that opening some files
                            takes; on a terminal one line is updated in place without
                            this option
  -q, --quiet               print nothing but errors
  -h, --help                show this help and exit
      --version             show the version and exit
      --video-kinds         list the kinds of video file read, one a line: its name,
                            extensions and MIME types, apart by tabs

Frame numbers are plain decimal numbers (digits only) from 0 to 4294967295.

Exit status:
  0    everything asked for was written
  1    the file cannot be opened or decoded, it has no video stream, the range holds
       no frame, the frame rate cannot name frames or (frame) is below 1 frame a
       second, N is not a frame of the stream, the output folder is missing or too
       full, or a file or standard output cannot be written (the run stops there and
       leaves no partial file)
  2    usage error (unknown option, a number that is not a plain decimal or is larger
       than 4294967295, a step of 0, a time in neither form, a field order, pixel
       aspect ratio or depth not taken, --square-pixels where the stream states no
       pixel aspect ratio from 1:16 to 16:1 and --sar gives none, an OUT naming
       another image format than TIFF, OUT "-" with standard output on a terminal)
  130  interrupted (Ctrl-C): the frame in hand was finished, no partial file is left;
       or the pass over the file as it opened was stopped, nothing written
)";
}
