#include "selection_list.h"

#include "convert/still_namer.h"
#include "exit_status.h"
#include "frame_checks.h"
#include "json_text.h"
#include "stills/exact_seconds.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kTimeDecimals = 6;  // as the manifest gives it

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "0.400000" as a JSON number: "0.4"; "12.000000": "12".
std::string JsonSeconds(std::string decimals)
{
    const size_t last = decimals.find_last_not_of('0');
    decimals.erase(decimals[last] == '.' ? last : last + 1);
    return decimals;
}

}  // namespace

int PrintSelection(const Selection& selection, const StillNamer& namer, const std::string& file, bool json)
{
    const char* reason = stills::ReasonText(selection.reason);
    if (json)
        std::fputs(("{\"file\": " + JsonString(file) + ", \"stills\": [").c_str(), stdout);
    for (uint64_t position = 0; position < selection.run.Size(); ++position) {
        const uint32_t frame = selection.run[position];
        const std::optional<FrameTime> time = namer.Time(frame);
        const std::string seconds = time ? stills::RoundedSeconds(time->num, time->den, kTimeDecimals) : "";
        const std::string name = FileName(namer.Name(frame).value_or(""));
        std::string line;
        if (json) {
            line = std::string(position ? ", " : "") + "{\"frame\": " + std::to_string(frame) +
                   ", \"time\": " + (time ? JsonSeconds(seconds) : "null") + ", \"file\": " + JsonString(name) +
                   ", \"reason\": \"" + reason + "\", \"score\": null}";
        } else {
            line = std::to_string(frame) + '\t' + seconds + '\t' + name + '\t' + reason + '\n';
        }
        std::fputs(line.c_str(), stdout);
    }
    if (json)
        std::fputs("]}\n", stdout);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output: " + SystemReason());
    return kExitOk;
}
