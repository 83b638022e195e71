#include "cli_table.h"

#include <array>

namespace {

constexpr std::array kCommands = {
    CommandEntry{
        "info", CliCommand::kInfo, kForInfo, 1, "info FILE", "info FILE",
        "print the stream's properties as \"key: value\" lines: width, height, frames (the number of "
        "frames), last_frame, fps (rate / scale, as \"%g\"), rate, scale, and duration, shown as the "
        "dialog shows it: HH:MM:SS of the whole seconds of the stream plus one (250 frames at 25 fps: "
        "00:00:11); frames_source too when the count is not the header's (a capture never finished): "
        "\"index\" or \"movi\" (the chunks the file holds), for MP4 and Matroska \"sample_table\" or "
        "\"demux_pass\" (a pass over the packets), for DV \"frame_size\" (the file's size over the frame "
        "size). A variable-rate stream (its frames' durations differ "
        "by more than a tick of its time base) says \"rate: variable\" and its average rate "
        "(average_rate, fps) instead of rate and scale; then codec (the four-character code and "
        "FFmpeg's name), pixel_format, bit_depth, sample_aspect_ratio, display_aspect_ratio and "
        "field_order (progressive, tff, bff, mixed or unknown) of the first frames, each \"unknown\" "
        "when there is nothing to tell; the colour the stream states: transfer, primaries, matrix "
        "(FFmpeg's names), range (tv or pc) and hdr (PQ, HLG or no), and where stated "
        "mastering_display, max_cll, max_fall (cd/m2) and dolby_vision; where the file states them "
        "(DV), start_timecode (the source's own timecode of frame 0, HH:MM:SS:FF, \";\" before the "
        "frames when drop-frame), timecode_fps and recorded_at (YYYY-MM-DD HH:MM:SS)"},
    CommandEntry{
        "convert", CliCommand::kConvert, kForConvert, 2,
        "convert FILE OUTDIR [OPTIONS]", "convert FILE OUTDIR",
        "write frames as OUTDIR/HH,MM,SS,FF.tif, named by their timecode (FF: the frame within its "
        "second; for a variable-rate stream, SS is the whole second of the frame's presentation time "
        "from the first frame's and FF counts the frames of that second from 00), the extension the "
        "still format's (see --format; other names with --names); OUTDIR must exist and is used as "
        "given. Files of the same names are replaced; other files are left alone."},
    CommandEntry{
        "frame", CliCommand::kFrame, kForFrame, 3, "frame FILE N OUT.tif|-", "frame FILE N OUT",
        "write frame N (counted from 0) as OUT, in the format its extension names (any case): .tif "
        "or .tiff TIFF, .png PNG, .jpg or .jpeg JPEG; a name with no extension or one of no image "
        "format is TIFF, unless --format names another. A name whose extension names an image format "
        "not written (.bmp, .gif, .webp, .ppm, .exr) is refused. OUT \"-\" writes the still to "
        "standard output (a pipe or a file, never a terminal); a file named \"-\" is \"./-\""},
};

}  // namespace

std::span<const CommandEntry> CommandTable()
{
    return kCommands;
}

std::string CommandWords(CommandSet commands, std::string_view apart)
{
    std::string words;
    for (const CommandEntry& c : kCommands)
        if (commands & c.bit)
            words += (words.empty() ? "" : std::string(apart)) + std::string(c.word);
    return words;
}
