/*
 * Builds the command line's table of options once and looks options up in it. Each entry gives an
 * option's long and short names, whether it takes a value and which commands accept it, and a take
 * function. That function parses the value into CliOptions and returns an empty string when it
 * accepts the value, or a phrase saying what the value is not. notWith lists the options an entry
 * excludes; fits is a check on the finished options, and goesWith names what that check needs;
 * help and group feed the help text. ReadFrameNumber, ReadBound, ReadTime and ParseAspect turn
 * parse faults into these phrases.
 */
#include "cli_table.h"

#include "media/analysis/thresholds.h"

#include <limits>

namespace {

// A sample aspect ratio "N:M" (or "N/M"): whole numbers from 1, the ratio from 1/16 to 16.
bool ParseAspect(const std::string& text, int& num, int& den)
{
    // find_first_of takes the first ':' or '/', so "4:3" and "4/3" split alike; text with neither
    // is refused.
    const size_t colon = text.find_first_of(":/");
    if (colon == std::string::npos)
        return false;
    // Either half that ParsePlainNumber faults is refused, and so is a ratio that
    // media::ValidSampleAspect rejects. Both halves are checked before anything is written.
    const PlainNumber n = ParsePlainNumber(text.substr(0, colon));
    const PlainNumber d = ParsePlainNumber(text.substr(colon + 1));
    if (n.fault != NumberFault::kNone || d.fault != NumberFault::kNone || !media::ValidSampleAspect(n.value, d.value))
        return false;
    // num and den are written only on success, so a refused value leaves the options as they were;
    // "40:33" gives 40 and 33.
    num = static_cast<int>(n.value);
    den = static_cast<int>(d.value);
    return true;
}

// A frame number into one of the range's bounds.
std::string ReadBound(const OptionText& text, std::optional<uint32_t>& bound)
{
    // This reader is used only by --start and --end, which require a value, so text holds one
    // here.
    uint32_t value = 0;
    std::string fault = ReadFrameNumber(*text, value);
    // The bound is set only when the text is a valid frame number, so a fault leaves whatever
    // bound was there before.
    if (fault.empty())
        bound = value;
    return fault;
}

// A time into one of the range's bounds, and its text.
std::string ReadTime(const OptionText& text, std::optional<TimeValue>& bound, std::string& given)
{
    // On success both the parsed time and the text as typed are kept.
    const std::optional<TimeValue> time = ParseTime(*text);
    if (!time)
        return "is not a time (seconds such as 12.5, or HH:MM:SS[.fff])";
    bound = time;
    given = *text;
    return "";
}

// kTaken is the empty string that a take function returns when it accepts its value: an empty
// result means no fault.
const std::string kTaken;

// A list of frames or times into the options.
std::string TakeList(ListKind kind, const char* option, const std::string& text, CliOptions& o)
{
    // emplace replaces any list set before and records the option that made it. --frames excludes
    // --times, so a run keeps one list.
    o.frameList.emplace();
    o.frameList->option = option;
    // ParseList fills the list from the text or @FILE, and its result is returned as the option's
    // fault text.
    return ParseList(kind, text, *o.frameList);
}

std::vector<CliOption> MakeTable()
{
    using V = OptionValue;
    using H = HelpGroup;
    // The format names are gathered once here, so the --format entry's needs text and choices
    // follow the formats that stills knows.
    const std::string formats = stills::FormatNamesText();
    std::vector<std::string> formatNames;
    for (const stills::StillFormat& f : stills::StillFormats())
        formatNames.emplace_back(f.name);
    // This is the JPEG format's own name, which --quality and --chroma put into their goesWith
    // text.
    const std::string jpeg(stills::FormatOf(stills::StillFormatId::Jpeg).name);

    return {
        // The options of one command.
        {.name = "--start", .value = V::kRequired, .valueName = "N", .needs = "a frame number",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return ReadBound(v, o.start); },
         .notWith = {"--start-time"}, .group = H::kCommands, .help = "(convert) first frame, default 0"},
        {.name = "--end", .value = V::kRequired, .valueName = "M", .needs = "a frame number",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return ReadBound(v, o.end); },
         .notWith = {"--end-time"}, .group = H::kCommands,
         .help = "(convert) last frame, inclusive, default the last frame; an end past the last frame "
                 "is taken as the last frame"},
        {.name = "--start-time", .value = V::kRequired, .valueName = "T", .needs = "a time",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return ReadTime(v, o.startTime, o.startTimeText); },
         .group = H::kCommands, .help = "(convert) the first frame whose start is at or after time T"},
        {.name = "--end-time", .value = V::kRequired, .valueName = "T", .needs = "a time",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return ReadTime(v, o.endTime, o.endTimeText); },
         .group = H::kCommands,
         .help = "(convert) the last frame whose start is at or before time T (T: seconds such as "
                 "12.5, or HH:MM:SS[.fff]; frame k starts at k x scale / rate seconds, or for a "
                 "variable-rate stream when it is presented; an end past the last frame is taken as "
                 "the last frame)"},
        {.name = "--every", .value = V::kRequired, .valueName = "N", .needs = "a frame number",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) {
             // ReadFrameNumber accepts 0, but a step of 0 is refused here with its own phrase: a
             // step must be 1 frame or more.
             uint32_t step = 0;
             std::string fault = ReadFrameNumber(*v, step);
             if (fault.empty() && step == 0)
                 fault = "is not a step of 1 frame or more";
             // o.every is set only when no fault was found, so a refused step leaves it untouched.
             if (fault.empty())
                 o.every = step;
             return fault;
         },
         .group = H::kCommands,
         .help = "(convert) every N-th frame of the range: its first frame, then N frames on, and so "
                 "on up to its end; stills keep their own frame's name"},
        {.name = "--frames", .value = V::kRequired, .valueName = "LIST", .needs = "a list of frames",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return TakeList(ListKind::Frames, "--frames", *v, o); },
         .notWith = {"--every", "--times"}, .group = H::kCommands,
         .help = "(convert) the frames of LIST instead of every frame of the range: frame numbers and "
                 "ranges N-M apart by commas (10,250,1000-1100), or @FILE, a file of one number or range "
                 "a line (blank lines and what follows a # passed over); each written once, in frame "
                 "order; a frame past the stream or outside the range is an error"},
        {.name = "--times", .value = V::kRequired, .valueName = "LIST", .needs = "a list of times",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { return TakeList(ListKind::Times, "--times", *v, o); },
         .notWith = {"--every"}, .group = H::kCommands,
         .help = "(convert) the frames on show at the times of LIST: times as for --start-time apart by "
                 "commas, or @FILE, a file of one time a line; the frame on show at a time is the last "
                 "one that starts at or before it; a time past the end of the stream, or whose frame "
                 "lies outside the range, is an error"},
        {.name = "--keyframes", .commands = kForConvert,
         .take = [](const OptionText&, CliOptions& o) { o.keyframes = true; return kTaken; },
         .notWith = {"--every", "--frames", "--times"}, .group = H::kCommands,
         .help = "(convert) only the frames whose pictures are keyframes by the file's index and that "
                 "the decoder confirms (intra pictures that need nothing before them), each decoded from "
                 "its own packet alone: the packets between are never decoded. For intra-only codecs that "
                 "is every frame. Each still keeps its own frame's name; a keyframe the decoder does not "
                 "confirm is not written, and the summary counts it"},
        {.name = "--scenes", .value = V::kOptional, .valueName = "THRESHOLD", .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) {
             // With no '=value', v is empty and ReadThreshold gets a null pointer, which stands
             // for no value given; otherwise it reads the text against kSceneThreshold's limits.
             double threshold = 0;
             std::string fault = media::analysis::ReadThreshold(media::analysis::kSceneThreshold,
                                                                v ? &*v : nullptr, threshold);
             // o.scenes is set only on success, so its having a value is what turns scene
             // detection on.
             if (fault.empty())
                 o.scenes = threshold;
             return fault;
         },
         .notWith = {"--every", "--frames", "--times", "--keyframes"}, .group = H::kCommands,
         .help = "(convert) the first frame of the range and of each shot after it: a cut where the "
                 "shot difference between a frame and the one before (the mean difference of hue, "
                 "saturation and value of small pictures, 0 to 100) reaches THRESHOLD (above 0, at most "
                 "100; 12 when not given). A flash of one or two frames is not a cut; a fade through "
                 "black gives one, at the first frame of full light after it"},
        {.name = "--sharpest", .value = V::kRequired, .valueName = "N", .needs = "a number of frames",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) {
             // As with --every, 0 parses as a frame number but is refused: a stretch must hold at
             // least one frame.
             uint32_t frames = 0;
             std::string fault = ReadFrameNumber(*v, frames);
             if (fault.empty() && frames == 0)
                 fault = "is not a stretch of 1 frame or more";
             if (fault.empty())
                 o.sharpest = frames;
             return fault;
         },
         .notWith = {"--every", "--frames", "--times", "--keyframes", "--scenes"}, .group = H::kCommands,
         .help = "(convert) of each stretch of N frames from the range's first on, the one frame whose "
                 "luma has the highest variance of the Laplacian (the least blurred); ties to the earlier"},
        {.name = "--sharpest-every", .value = V::kRequired, .valueName = "T", .needs = "a number of seconds",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) {
             // ReadStretchSeconds reads the seconds into a media::Fraction, so a decimal such as
             // 0.1 is held exactly, as the help text says.
             media::Fraction seconds;
             std::string fault = media::analysis::ReadStretchSeconds(*v, seconds);
             // o.sharpestEvery is written only when the seconds are accepted.
             if (fault.empty())
                 o.sharpestEvery = seconds;
             return fault;
         },
         .notWith = {"--every", "--frames", "--times", "--keyframes", "--scenes", "--sharpest"},
         .group = H::kCommands,
         .help = "(convert) as --sharpest, of each stretch of T seconds (above 0, at most 86400; "
                 "decimals taken exactly) of presentation time from the range's first frame on"},
        {.name = "--skip-duplicates", .value = V::kOptional, .valueName = "THRESHOLD", .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) {
             // The same reading as --scenes, but with kDuplicateThreshold's limits; a null pointer
             // again stands for no value given.
             double threshold = 0;
             std::string fault = media::analysis::ReadThreshold(media::analysis::kDuplicateThreshold,
                                                                v ? &*v : nullptr, threshold);
             if (fault.empty())
                 o.skipDuplicates = threshold;
             return fault;
         },
         .group = H::kCommands,
         .help = "(convert) after the frames are chosen, leave out each whose picture differs from the "
                 "last one written by less than THRESHOLD: the mean luma difference of the most changed "
                 "block of small pictures, 0 to 255 (above 0, at most 255; 2 when not given, which drops "
                 "frozen and repeated frames of a capture and keeps slow motion). Stills keep their own "
                 "frame's names, so gaps show"},
        {.name = "--list", .commands = kForConvert,
         .take = [](const OptionText&, CliOptions& o) { o.list = true; return kTaken; },
         .notWith = {"--skip-existing", "--manifest"}, .group = H::kCommands,
         .help = "(convert) print the frames the run would write, one a line, and write nothing: the "
                 "frame's index, its time in seconds, its still's file name and why it is chosen (every, "
                 "listed, keyframe), apart by tabs; with --json one JSON document, {\"file\": FILE, \"stills\": "
                 "[{\"frame\", \"time\", \"file\", \"reason\", \"score\"}, ...]}"},
        {.name = "--json", .commands = kForInfo | kForConvert,
         .take = [](const OptionText&, CliOptions& o) { o.json = true; return kTaken; },
         .fits = [](const CliOptions& o) { return o.command != CliCommand::kConvert || o.list; },
         .goesWith = "--list", .group = H::kCommands,
         .help = "(info) print one JSON object instead of \"key: value\" lines: width, height, frames, "
                 "last_frame, rate, scale and fps as numbers (last_frame null without frames, fps null "
                 "when the rate is no number), file, frames_source (always: \"header\", \"index\", "
                 "\"movi\", \"sample_table\", \"demux_pass\" or \"frame_size\") and duration as "
                 "strings; a variable-rate stream's rate is \"variable\", its scale null and average_rate "
                 "\"N/M\"; then \"schema\": 6 and the codec's and pictures' members, null where the text "
                 "form says unknown; then kind (the kind of file), codec_tag (the container's code for the "
                 "codec, null where it gives none), turns (clockwise quarter turns that stand the pictures "
                 "upright), the stills' still_width, still_height and still_display_aspect_ratio "
                 "(turned), start_timecode, timecode_fps and recorded_at (null where the file states "
                 "none), stream, and the colour the stream states: transfer, primaries, matrix and range "
                 "(null where unknown), hdr (\"PQ\", \"HLG\" or \"no\"), and mastering_display, max_cll, "
                 "max_fall and dolby_vision where stated. (convert, with --list) print one JSON document of the "
                 "frames listed"},
        {.name = "--skip-existing", .commands = kForConvert,
         .take = [](const OptionText&, CliOptions& o) { o.skipExisting = true; return kTaken; },
         .group = H::kCommands,
         .help = "(convert) keep files that are already there and complete (of the right size), so "
                 "that a cut-short run can resume"},
        {.name = "--names", .value = V::kRequired, .valueName = "PATTERN", .needs = "a pattern",
         .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { o.namePattern = v; return kTaken; },
         .group = H::kCommands,
         .help = "(convert) name the stills by PATTERN: {timecode} (the default, HH,MM,SS,FF), {frame} "
                 "(the frame index, zero-padded to the digits of the stream's frame count), {frame:0N} "
                 "(padded to N digits), {time} (seconds, three decimals), {source} (the file's name "
                 "without its extension); the extension comes from the format; a pattern must hold "
                 "{timecode}, {frame} or {time} and no '/'"},
        {.name = "--manifest", .value = V::kRequired, .valueName = "FILE", .needs = "a file name",
         .valueIsFile = true, .commands = kForConvert,
         .take = [](const OptionText& v, CliOptions& o) { o.manifest = v; return kTaken; },
         .group = H::kCommands,
         .help = "(convert) one row a still as it is completed, in frame order: CSV, or JSON Lines when "
                 "FILE ends .jsonl: frame, file, time, keyframe, damage (clean, concealed or repeated), "
                 "bytes, reason (why the still is chosen: every, listed, keyframe) and score (none for these); a "
                 "--skip-existing rerun adds the rows of the stills it keeps"},

        // How frames are made into stills.
        {.name = "--deinterlace", .value = V::kOptional, .valueName = "all", .choices = {"all"},
         .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // Without a value, only the frames the stream flags interlaced are deinterlaced; with
             // =all, every frame is. Any other text after '=' is refused.
             if (v && *v != "all")
                 return std::string("is not 'all'");
             // Either way deinterlace is no longer Off, which is what the --field-order entry's
             // fits check looks for.
             o.picture.deinterlace = v ? media::Deinterlace::All : media::Deinterlace::Interlaced;
             return kTaken;
         },
         .group = H::kPicture,
         .help = "deinterlace each interlaced frame (motion-adaptive, from the frame and its "
                 "neighbours; the same still however it is reached); =all also the frames the stream "
                 "flags progressive. Streams that never flag their frames (raw, HuffYUV) have every "
                 "frame deinterlaced"},
        {.name = "--field-order", .value = V::kRequired, .valueName = "tff|bff", .needs = "tff or bff",
         .choices = {"tff", "bff"}, .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // The option requires a value, so v holds one; only the exact texts "tff" and "bff"
             // pass.
             if (*v != "tff" && *v != "bff")
                 return std::string("is not tff or bff");
             // Top stands for tff and Bottom for bff; without this option the frame's own field
             // order is used, as the help text says.
             o.picture.fieldOrder = *v == "tff" ? media::FieldOrder::Top : media::FieldOrder::Bottom;
             return kTaken;
         },
         .fits = [](const CliOptions& o) { return o.picture.deinterlace != media::Deinterlace::Off; },
         .goesWith = "--deinterlace", .group = H::kPicture,
         .help = "the field order to deinterlace with; by default each frame's own, top field first "
                 "where the stream says none"},
        {.name = "--square-pixels", .commands = kForStills,
         .take = [](const OptionText&, CliOptions& o) { o.picture.squarePixels = true; return kTaken; },
         .group = H::kPicture,
         .help = "resample each still across to square pixels: width x pixel aspect ratio, rounded to "
                 "an even number, height kept"},
        {.name = "--sar", .value = V::kRequired, .valueName = "N:M", .needs = "a ratio N:M",
         .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // ParseAspect writes sarNum and sarDen only when it succeeds, so a refused ratio
             // leaves the defaults in place.
             return ParseAspect(*v, o.picture.sarNum, o.picture.sarDen)
                        ? kTaken
                        : "is not a pixel aspect ratio N:M from 1:16 to 16:1";
         },
         .fits = [](const CliOptions& o) { return o.picture.squarePixels; },
         .goesWith = "--square-pixels", .group = H::kPicture,
         .help = "the pixel aspect ratio for --square-pixels (1:16 to 16:1); by default the codec's, "
                 "else the file's (vprp), either taken only within that range"},
        {.name = "--depth", .value = V::kRequired, .valueName = "8|16", .needs = "8 or 16",
         .choices = {"8", "16"}, .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // Only the exact texts "8" and "16" pass, so "08" or "16.0" is refused.
             if (*v != "8" && *v != "16")
                 return std::string("is not 8 or 16");
             // The check for jpeg is not made here; the help text rules out jpeg with 16 bits.
             o.picture.depth = *v == "16" ? 16 : 8;
             return kTaken;
         },
         .group = H::kPicture,
         .help = "bits a sample of the stills; 16 writes 48-bit RGB TIFF (or 16-bit PNG), converted at "
                 "16 bits from YUV sources of any depth, every bit kept from RGB and grey ones of more "
                 "(8-bit RGB, grey and palette sources are scaled by 257, which the summary says); not "
                 "with jpeg"},
        {.name = "--hdr", .value = V::kRequired, .valueName = "sdr|keep|as-stored",
         .needs = "sdr, keep or as-stored", .choices = {"sdr", "keep", "as-stored"}, .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // Each of the three names maps to one HdrMode; any other text leaves picture.hdr
             // unchanged and returns the fault.
             if (*v == "sdr")
                 o.picture.hdr = media::HdrMode::Sdr;
             else if (*v == "keep")
                 o.picture.hdr = media::HdrMode::Keep;
             else if (*v == "as-stored")
                 o.picture.hdr = media::HdrMode::AsStored;
             else
                 return std::string("is not sdr, keep or as-stored");
             return kTaken;
         },
         .group = H::kPicture,
         .help = "what a still of a PQ or HLG (high dynamic range) stream holds: sdr (the default) "
                 "tone-maps it to SDR, BT.709; keep writes 16 bits whatever --depth says, the stream's "
                 "primaries and transfer kept and described in the still (an ICC profile; in PNG cICP "
                 "too), not with jpeg; as-stored writes the coded values converted by the matrix alone, "
                 "undescribed, as earlier versions did. Streams of any other transfer give the same "
                 "stills whichever is chosen"},
        {.name = "--keep-orientation", .commands = kForStills,
         .take = [](const OptionText&, CliOptions& o) { o.picture.keepOrientation = true; return kTaken; },
         .group = H::kPicture,
         .help = "stills as the frames are stored: not turned upright by the stream's display matrix "
                 "(a phone's recording held upright)"},

        // How stills are written.
        {.name = "--format", .value = V::kRequired, .valueName = "NAME", .needs = formats,
         .choices = formatNames, .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // FormatNamed gives null for a name it does not know, and the fault then lists every
             // format name.
             const stills::StillFormat* format = stills::FormatNamed(*v);
             if (!format)
                 return "is not a still format (" + stills::FormatNamesText() + ")";
             // formatGiven records that --format was typed, apart from the default held in
             // still.format.
             o.still.format = format->id;
             o.formatGiven = true;
             return kTaken;
         },
         .group = H::kStill,
         .help = "the stills' format: tiff (uncompressed, as before; the default), tiff-deflate (TIFF "
                 "compressed with Deflate and the horizontal predictor, lossless), png (lossless, 8 or "
                 "16 bits) or jpeg (8 bits, lossy). frame takes the format OUT's extension names; a "
                 "--format given must agree with it (tiff and tiff-deflate both with .tif and .tiff)"},
        {.name = "--quality", .value = V::kRequired, .valueName = "N", .needs = "a quality from 1 to 100",
         .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // The fault and the bounds of 1 and 100 are both checked before the cast, so "0" and
             // "101" are refused and "85" gives quality 85.
             const PlainNumber n = ParsePlainNumber(*v);
             if (n.fault != NumberFault::kNone || n.value < 1 || n.value > 100)
                 return std::string("is not a quality from 1 to 100");
             o.still.quality = static_cast<int>(n.value);
             return kTaken;
         },
         .fits = [](const CliOptions& o) { return o.still.format == stills::StillFormatId::Jpeg; },
         .goesWith = "the " + jpeg + " format", .group = H::kStill,
         .help = "(jpeg) the JPEG quality, 1 to 100, default " + std::to_string(stills::kDefaultJpegQuality)},
        {.name = "--chroma", .value = V::kRequired, .valueName = "444|420", .needs = "444 or 420",
         .choices = {"444", "420"}, .commands = kForStills,
         .take = [](const OptionText& v, CliOptions& o) {
             // Only "444" and "420" pass; "444" keeps the chroma whole, and "420" halves it both
             // ways.
             if (*v != "444" && *v != "420")
                 return std::string("is not 444 or 420");
             o.still.chroma = *v == "444" ? stills::ChromaSampling::Full444 : stills::ChromaSampling::Half420;
             return kTaken;
         },
         .fits = [](const CliOptions& o) { return o.still.format == stills::StillFormatId::Jpeg; },
         .goesWith = "the " + jpeg + " format", .group = H::kStill,
         .help = "(jpeg) the chroma: 444 keeps it whole, colour for colour (the default); 420 halves it "
                 "both ways"},
        {.name = "--provenance", .commands = kForStills,
         .take = [](const OptionText&, CliOptions& o) { o.still.provenance = true; return kTaken; },
         .group = H::kStill,
         .help = "writes into each still where it came from: the source file's name, the frame index, "
                 "its presentation time in seconds, its timecode name, the picture options and the "
                 "program's version; no date"},

        // Of every command.
        {.name = "--progress",
         .take = [](const OptionText&, CliOptions& o) { o.progressLines = true; return kTaken; },
         .group = H::kOther,
         .help = "print progress as plain lines (for logs): of a conversion, and of the pass over the "
                 "file that opening some files takes; on a terminal one line is updated in place "
                 "without this option"},
        {.name = "--no-index-cache",
         .take = [](const OptionText&, CliOptions& o) { o.indexCache = false; return kTaken; },
         .group = H::kOther,
         .help = "neither read nor keep the index that a pass over a file without one (MPEG-TS, "
                 "MPEG-PS) finds in the per-user cache ($XDG_CACHE_HOME/stillcutter): the file is "
                 "passed over again"},
        {.name = "--quiet", .shortName = "-q",
         .take = [](const OptionText&, CliOptions& o) { o.quiet = true; return kTaken; },
         .group = H::kOther, .help = "print nothing but errors"},
        {.name = "--help", .shortName = "-h", .answer = CliCommand::kHelp, .group = H::kOther,
         .help = "show this help and exit"},
        {.name = "--version", .answer = CliCommand::kVersion, .group = H::kOther,
         .help = "show the version and exit"},
        {.name = "--video-kinds", .answer = CliCommand::kVideoKinds, .group = H::kOther,
         .help = "list the kinds of video file read, one a line: its name, extensions and MIME types, "
                 "apart by tabs"},
        // What the bash completion is made from at build time.
        {.name = "--completion-words", .answer = CliCommand::kCompletionWords, .group = H::kHidden,
         .help = ""},
    };
}

}  // namespace

// The table is built on the first call and kept for the rest of the run. A function-local static
// is initialised once, even when several threads call at the same time.
const std::vector<CliOption>& OptionTable()
{
    static const std::vector<CliOption> table = MakeTable();
    return table;
}

const CliOption* FindOption(const std::string& arg)
{
    // Options are searched in table order, and the first entry that matches wins.
    for (const CliOption& option : OptionTable()) {
        // An exact long or short name matches whether or not the option takes a value.
        if (arg == option.name || (!option.shortName.empty() && arg == option.shortName))
            return &option;
        // For an option that takes a value, "--start=10" also matches --start, since the name must
        // be followed at once by '='. Options without a value never match this way, so "--quiet=1"
        // is not found, and short names never match with '='.
        if (option.value != OptionValue::kNone && arg.size() > option.name.size() &&
            arg.compare(0, option.name.size(), option.name) == 0 && arg[option.name.size()] == '=')
            return &option;
    }
    // nullptr means an unknown option.
    return nullptr;
}

std::string ReadFrameNumber(const std::string& text, uint32_t& value)
{
    const PlainNumber number = ParsePlainNumber(text);
    // The switch maps ParsePlainNumber's faults to the phrases the user sees; value is written
    // only when there is no fault.
    switch (number.fault) {
    case NumberFault::kNone:
        value = number.value;
        return "";
    case NumberFault::kNotDigits:
        return "is not a frame number (digits 0-9)";
    case NumberFault::kTooLarge:
        // The message quotes the uint32_t maximum, 4294967295, as the largest frame number.
        return "is too large for a frame number (at most " +
               std::to_string(std::numeric_limits<uint32_t>::max()) + ")";
    }
    // Reached only for a fault value outside the three cases; it gives the same phrase as
    // kNotDigits.
    return "is not a frame number (digits 0-9)";
}
