#include "commands.h"

#include "exit_status.h"
#include "json_text.h"
#include "stills/duration_text.h"
#include "video_input.h"

#include <cstdio>
#include <string>

namespace {

// One JSON object with the fields of the text form: numbers as numbers (fps null when the
// rate is no number), the rest as strings; frames_source always, last_frame null without
// frames.
int PrintJson(const std::string& file, const StreamFacts& f)
{
    const auto number = [](uint32_t value) { return std::to_string(value); };
    std::string json = "{";
    json += "\"file\": " + JsonString(file);
    json += ", \"width\": " + number(f.width);
    json += ", \"height\": " + number(f.height);
    json += ", \"frames\": " + number(f.frames);
    json += ", \"frames_source\": " + JsonString(f.framesSource);
    json += ", \"last_frame\": " + (f.frames > 0 ? number(f.frames - 1) : std::string("null"));
    json += ", \"fps\": " + JsonNumber(f.fps);
    json += ", \"rate\": " + number(f.rate);
    json += ", \"scale\": " + number(f.scale);
    json += ", \"duration\": " + JsonString(FormatDuration(f.frames, f.fps));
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
    if (!OpenVideo(file, input))
        return kExitFailure;
    const StreamFacts& f = input.facts;
    if (options.json)
        return PrintJson(file, f);
    std::printf("file: %s\n", file.c_str());
    std::printf("width: %lu\n", static_cast<unsigned long>(f.width));
    std::printf("height: %lu\n", static_cast<unsigned long>(f.height));
    std::printf("frames: %lu\n", static_cast<unsigned long>(f.frames));
    if (std::string(f.framesSource) != "header")
        std::printf("frames_source: %s\n", f.framesSource);
    if (f.frames > 0)
        std::printf("last_frame: %lu\n", static_cast<unsigned long>(f.frames - 1));
    else
        std::printf("last_frame: none\n");
    std::printf("fps: %s\n", FormatFps(f.fps).c_str());
    std::printf("rate: %lu\n", static_cast<unsigned long>(f.rate));
    std::printf("scale: %lu\n", static_cast<unsigned long>(f.scale));
    std::printf("duration: %s\n", FormatDuration(f.frames, f.fps).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output");
    return kExitOk;
}
