// The command line of stillcutter-cli:
//   info FILE | convert FILE OUTDIR [--start N | --start-time T] [--end M | --end-time T]
//   [--every N | --frames LIST | --times LIST | --keyframes | --scenes[=T] | --sharpest N |
//   --sharpest-every T] [--skip-duplicates[=T]] [--skip-existing] [--names PATTERN]
//   [--manifest FILE] [--list [--json]] [PICTURE OPTIONS] [STILL OPTIONS] |
//   frame FILE N OUT.tif|OUT.png|OUT.jpg|- [PICTURE OPTIONS] [STILL OPTIONS], info's --json,
//   with --help, --version, -q/--quiet and --progress anywhere. PICTURE OPTIONS:
//   --deinterlace[=all] [--field-order tff|bff] --square-pixels [--sar N:M] --depth 8|16
//   --hdr sdr|keep|as-stored --keep-orientation. STILL OPTIONS: --format NAME --quality N
//   --chroma 444|420 --provenance.
// Each option is declared once, in option_table.cpp.
#pragma once

#include "convert/frame_list.h"
#include "convert/frame_times.h"
#include "media/picture_options.h"
#include "media/video_facts.h"
#include "stills/still_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CliCommand { kHelp, kVersion, kVideoKinds, kCompletionWords, kInfo, kConvert, kFrame };

struct CliOptions {
    CliCommand command = CliCommand::kHelp;
    std::vector<std::string> operands;  // after the command word
    // Frame numbers as given; each fits 32 bits (a larger one is a usage error).
    std::optional<uint32_t> start;
    std::optional<uint32_t> end;
    uint32_t frame = 0;  // frame: N
    uint32_t every = 1;  // convert: every N-th frame of the range
    // convert: the frames of a list (--frames or --times) instead of every N-th frame of the
    // range; a list file's items are read once the command line is sound.
    std::optional<FrameList> frameList;
    bool list = false;  // convert: print the frames the run would write, write nothing
    bool keyframes = false;  // convert: only the keyframes of the range
    // convert: choices that look at the pictures. The first frame of each shot, a cut where the
    // shot difference reaches the threshold (--scenes[=T]); the sharpest frame of each stretch
    // of N frames (--sharpest N) or T seconds (--sharpest-every T); and, after any choice, no
    // frame whose picture differs from the last one written by less than the threshold
    // (--skip-duplicates[=T]).
    std::optional<double> scenes;
    std::optional<uint32_t> sharpest;
    std::optional<media::Fraction> sharpestEvery;
    std::optional<double> skipDuplicates;
    // convert: the range's bounds as times (seconds = numerator / denominator), turned into
    // frames by the stream's rate once it is open.
    std::optional<TimeValue> startTime;
    std::optional<TimeValue> endTime;
    std::string startTimeText, endTimeText;  // as given, for the messages
    bool skipExisting = false;
    media::PictureOptions picture;  // convert and frame: how frames are made into stills
    // convert and frame: the still format in force and how it is written. The format is
    // --format's, else (frame) the one OUT's extension names, else the uncompressed TIFF.
    stills::StillSettings still;
    bool formatGiven = false;  // --format was given
    std::optional<std::string> namePattern;  // convert: --names, as given (checked where it is used)
    std::optional<std::string> manifest;     // convert: --manifest's file
    bool json = false;  // info: one JSON object; convert --list: one JSON document
    bool quiet = false;
    bool progressLines = false;
    // Whether an index pass's result is taken from, and kept in, the per-user cache.
    bool indexCache = true;
};

struct ParsedCommandLine {
    CliOptions options;
    std::string usageError;  // empty when the command line is sound
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// A frame number as the command line writes it: a plain non-negative decimal (digits only, at
// least one) that fits the 32 bits of a frame number, so at most 4294967295. A number of any
// length is read to its end: one past that limit is kTooLarge, never cut to fit.
enum class NumberFault { kNone, kNotDigits, kTooLarge };
struct PlainNumber {
    uint32_t value = 0;  // when fault is kNone
    NumberFault fault = NumberFault::kNone;
};
PlainNumber ParsePlainNumber(const std::string& text);

// The --help text and the --version line.
std::string HelpText();
// --completion-words (not in the help): the options for the bash completion, one a line,
// "NAME KIND COMMANDS [VALUE...]" apart by spaces: KIND is flag, value (the next word or
// after "="), optional (only after "=") or file (a value naming a file); COMMANDS those it
// belongs to ("info,convert,frame"); the VALUEs its fixed ones. A short name has a line of its own.
std::string CompletionWordsText();
// --video-kinds: a line a kind of video file read, its name, extensions and MIME types apart by
// tabs, each list apart by spaces ("AVI\tavi\tvideo/x-msvideo video/avi video/msvideo").
std::string VideoKindsText();
std::string VersionText();
