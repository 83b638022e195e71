#include "commands.h"

#include "colour_info.h"
#include "exit_status.h"
#include "interrupt.h"
#include "json_text.h"
#include "stills/duration_text.h"
#include "video_input.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace {

// How many frames from the start info decodes to tell the pictures' format and field order.
constexpr uint32_t kDescribedFrames = 16;

// What info says of the codec and the pictures, each as text ("unknown" / "none" where there
// is nothing to say) or, for JSON, null in those cases.
struct Description {
    std::string fourcc;    // "none" for a stream without a four-character code
    std::string codecTag;  // the four characters, else the container's codec name; "none" without
    std::string codec;
    std::string pixelFormat, bitDepth, sar, dar, fieldOrder;
    std::string stillDar;  // the display aspect ratio of the stills, turned upright
};

// A codec tag as its four characters, or as a hexadecimal number when one is not printable.
std::string FourCCText(uint32_t tag)
{
    if (tag == 0)
        return "none";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>(tag >> (8 * i) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", tag);
            return hex;
        }
        text += c;
    }
    return text;
}

// width x num : height x den, reduced; "unknown" when it is no ratio.
std::string AspectText(uint64_t width, uint64_t height, int num, int den)
{
    int w = 0, h = 0;
    av_reduce(&w, &h, static_cast<int64_t>(width * static_cast<uint64_t>(num)),
              static_cast<int64_t>(height * static_cast<uint64_t>(den)), 1 << 30);
    return w > 0 && h > 0 ? std::to_string(w) + ":" + std::to_string(h) : "unknown";
}

Description Describe(VideoInput& input)
{
    const media::VideoFacts& facts = input.stream->Facts();
    Description d;
    d.fourcc = FourCCText(facts.codecTag);
    d.codecTag = facts.codecTag == 0 && !facts.codecId.empty() ? facts.codecId : d.fourcc;
    d.codec = facts.codecName;
    media::PictureDescription pictures;
    if (auto source = media::FrameSource::Open(*input.stream))
        pictures = source->DescribePictures(kDescribedFrames);
    const auto unknown = [](const std::string& s) { return s.empty() ? std::string("unknown") : s; };
    d.pixelFormat = unknown(pictures.pixelFormat);
    d.bitDepth = pictures.bitDepth > 0 ? std::to_string(pictures.bitDepth) : "unknown";
    d.fieldOrder = unknown(pictures.fieldOrder);
    // The decoder's ratio, else the file's.
    int num = pictures.sarNum, den = pictures.sarDen;
    if (num <= 0 || den <= 0)
        num = static_cast<int>(facts.sampleAspect.num), den = static_cast<int>(facts.sampleAspect.den);
    if (num > 0 && den > 0) {
        d.sar = std::to_string(num) + ":" + std::to_string(den);
        d.dar = AspectText(facts.storedWidth, facts.storedHeight, num, den);
        // Turned a quarter, the picture's width lies along the still's height.
        d.stillDar = facts.turns % 2 ? AspectText(facts.storedHeight, facts.storedWidth, den, num) : d.dar;
    } else {
        d.sar = d.dar = d.stillDar = "unknown";
    }
    return d;
}

// A source's own timecode as it is written: HH:MM:SS:FF, ";" before the frames of a drop-frame
// count.
std::string TimecodeText(const media::SourceTimecode& t)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", t.hours, t.minutes, t.seconds, t.dropFrame ? ';' : ':',
                  t.frames);
    return text;
}

// One JSON object with the fields of the text form: numbers as numbers (fps null when the
// rate is no number), the rest as strings; frames_source always, last_frame null without
// frames; the source's own timecode, its rate and the recording date null where it states none;
// the colour and high dynamic range members last (colour_info).
int PrintJson(const std::string& file, const media::VideoFacts& f, const Description& d)
{
    const auto text = [](const std::string& value, const char* none) {
        return value == none ? std::string("null") : JsonString(value);
    };
    const auto number = [](uint64_t value) { return std::to_string(value); };
    std::string json = "{";
    json += "\"file\": " + JsonString(file);
    json += ", \"width\": " + number(f.storedWidth);
    json += ", \"height\": " + number(f.storedHeight);
    json += ", \"frames\": " + number(f.frames);
    json += ", \"frames_source\": " + JsonString(media::CountSourceName(f.framesFrom));
    json += ", \"last_frame\": " + (f.frames > 0 ? number(f.frames - 1) : std::string("null"));
    json += ", \"fps\": " + JsonNumber(f.Fps());
    const std::string rate = number(static_cast<uint64_t>(f.rate.num)), scale = number(static_cast<uint64_t>(f.rate.den));
    if (f.variableRate) {
        json += ", \"rate\": \"variable\", \"scale\": null";
        json += ", \"average_rate\": " + JsonString(rate + "/" + scale);
    } else {
        json += ", \"rate\": " + rate;
        json += ", \"scale\": " + scale;
    }
    json += ", \"duration\": " + JsonString(FormatDuration(f.frames, f.Fps()));
    json += ", \"schema\": 6";
    json += ", \"fourcc\": " + text(d.fourcc, "none");
    json += ", \"codec\": " + JsonString(d.codec);
    json += ", \"pixel_format\": " + text(d.pixelFormat, "unknown");
    json += ", \"bit_depth\": " + (d.bitDepth == "unknown" ? std::string("null") : d.bitDepth);
    json += ", \"sample_aspect_ratio\": " + text(d.sar, "unknown");
    json += ", \"display_aspect_ratio\": " + text(d.dar, "unknown");
    json += ", \"field_order\": " + JsonString(d.fieldOrder);
    json += ", \"kind\": " + JsonString(f.kind);
    json += ", \"codec_tag\": " + text(d.codecTag, "none");
    json += ", \"turns\": " + number(static_cast<uint64_t>(f.turns));
    json += ", \"still_width\": " + number(f.UprightWidth());
    json += ", \"still_height\": " + number(f.UprightHeight());
    json += ", \"still_display_aspect_ratio\": " + text(d.stillDar, "unknown");
    json += ", \"start_timecode\": " + (f.startTimecode ? JsonString(TimecodeText(*f.startTimecode)) : "null");
    json += ", \"timecode_fps\": " + (f.startTimecode ? number(f.timecodeFps) : "null");
    json += ", \"recorded_at\": " + text(f.recordedAt, "");
    json += ", \"stream\": " + text(f.stream, "");
    for (const InfoMember& m : ColourMembers(f))
        json += ", " + JsonString(m.key) + ": " + m.json;
    json += "}\n";
    std::fputs(json.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output");
    return kExitOk;
}

}  // namespace

int RunInfo(const CliOptions& options)
{
    const std::string& file = options.operands[0];
    VideoInput input;
    InstallInterruptHandlers();
    if (const int status = OpenVideo(file, input, ProgressMeter::StyleFor(options.quiet, options.progressLines), options.indexCache);
        status != kExitOk)
        return status;
    const media::VideoFacts& f = input.stream->Facts();
    const Description d = Describe(input);
    if (const int signal = InterruptSignal(); signal != 0)
        return 128 + signal;
    if (options.json)
        return PrintJson(file, f, d);
    std::printf("file: %s\n", file.c_str());
    std::printf("kind: %s\n", f.kind.c_str());
    std::printf("width: %lu\n", static_cast<unsigned long>(f.storedWidth));
    std::printf("height: %lu\n", static_cast<unsigned long>(f.storedHeight));
    std::printf("frames: %lu\n", static_cast<unsigned long>(f.frames));
    if (f.framesFrom != media::CountSource::Header)
        std::printf("frames_source: %s\n", media::CountSourceName(f.framesFrom));
    if (f.frames > 0)
        std::printf("last_frame: %lu\n", static_cast<unsigned long>(f.frames - 1));
    else
        std::printf("last_frame: none\n");
    std::printf("fps: %s\n", FormatFps(f.Fps()).c_str());
    const auto rate = static_cast<unsigned long long>(f.rate.num), scale = static_cast<unsigned long long>(f.rate.den);
    if (f.variableRate) {
        // Frames are named by when they are presented; fps is the average.
        std::printf("rate: variable\n");
        std::printf("average_rate: %llu/%llu\n", rate, scale);
    } else {
        std::printf("rate: %llu\n", rate);
        std::printf("scale: %llu\n", scale);
    }
    std::printf("duration: %s\n", FormatDuration(f.frames, f.Fps()).c_str());
    std::printf("codec: %s (%s)\n", d.codecTag.c_str(), d.codec.c_str());
    std::printf("pixel_format: %s\n", d.pixelFormat.c_str());
    std::printf("bit_depth: %s\n", d.bitDepth.c_str());
    std::printf("sample_aspect_ratio: %s\n", d.sar.c_str());
    std::printf("display_aspect_ratio: %s\n", d.dar.c_str());
    std::printf("field_order: %s\n", d.fieldOrder.c_str());
    // The colour description, always; mastering display, light levels, Dolby Vision where stated.
    for (const InfoMember& m : ColourMembers(f))
        if (!m.text.empty())
            std::printf("%s: %s\n", m.key.c_str(), m.text.c_str());
    if (f.turns != 0) {
        // The stills stand upright: their size and shape, beside the stored pictures' above.
        std::printf("still_width: %lu\n", static_cast<unsigned long>(f.UprightWidth()));
        std::printf("still_height: %lu\n", static_cast<unsigned long>(f.UprightHeight()));
        std::printf("still_display_aspect_ratio: %s\n", d.stillDar.c_str());
    }
    if (f.startTimecode) {
        // The source's own timecode of frame 0 (a DV tape's subcode) and the frames a second it counts.
        std::printf("start_timecode: %s\n", TimecodeText(*f.startTimecode).c_str());
        std::printf("timecode_fps: %lu\n", static_cast<unsigned long>(f.timecodeFps));
    }
    if (!f.recordedAt.empty())
        std::printf("recorded_at: %s\n", f.recordedAt.c_str());
    if (!f.stream.empty())
        std::printf("stream: %s\n", f.stream.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output");
    return kExitOk;
}
