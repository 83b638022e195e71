#include "selection_list.h"

#include "convert/still_namer.h"
#include "exit_status.h"
#include "frame_checks.h"
#include "json_text.h"
#include "interrupt.h"
#include "media/frame_source.h"
#include "stills/exact_seconds.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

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

// One line of the list.
struct ListedFrame {
    uint32_t frame = 0;
    const char* reason = "";
    std::optional<double> score;
};

// Prints the frames `next` gives, until it gives none (`failed` set: the listing failed, said
// already, and a JSON document is left unclosed). `eachLine`: each line is flushed as it comes
// (frames found slowly, which a reader follows as they are found).
int PrintFrames(const StillNamer& namer, const std::string& file, bool json, bool eachLine,
                const std::function<std::optional<ListedFrame>(bool& failed)>& next)
{
    if (json)
        std::fputs(("{\"file\": " + JsonString(file) + ", \"stills\": [").c_str(), stdout);
    bool failed = false;
    bool first = true;
    while (const std::optional<ListedFrame> listed = next(failed)) {
        const uint32_t frame = listed->frame;
        const std::optional<FrameTime> time = namer.Time(frame);
        const std::string seconds = time ? stills::RoundedSeconds(time->num, time->den, kTimeDecimals) : "";
        const std::string name = FileName(namer.Name(frame).value_or(""));
        const std::string score = stills::ScoreText(listed->score);
        std::string line;
        if (json) {
            line = std::string(first ? "" : ", ") + "{\"frame\": " + std::to_string(frame) +
                   ", \"time\": " + (time ? JsonSeconds(seconds) : "null") + ", \"file\": " + JsonString(name) +
                   ", \"reason\": \"" + listed->reason + "\", \"score\": " + (score.empty() ? "null" : score) + "}";
        } else {
            line = std::to_string(frame) + '\t' + seconds + '\t' + name + '\t' + listed->reason + '\t' + score + '\n';
        }
        std::fputs(line.c_str(), stdout);
        if (eachLine)
            std::fflush(stdout);
        first = false;
    }
    if (json && !failed)
        std::fputs("]}\n", stdout);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output: " + SystemReason());
    return failed ? kExitFailure : kExitOk;
}

}  // namespace

int PrintSelection(const Selection& selection, const StillNamer& namer, const std::string& file, bool json)
{
    const char* reason = stills::ReasonText(selection.reason);
    uint64_t position = 0;
    return PrintFrames(namer, file, json, false, [&](bool&) -> std::optional<ListedFrame> {
        if (position >= selection.run.Size())
            return std::nullopt;
        return ListedFrame{selection.run[position++], reason, std::nullopt};
    });
}

int PrintChosen(const Selection& selection, media::FrameSource& frames, const StillNamer& namer,
                const std::string& file, bool json)
{
    if (!frames.ReadAheadChosen(selection.run, frames.StillLayout(), selection.selector()))
        return Fail(kExitFailure, "cannot analyse the frames of '" + file + "': " + frames.LastError());
    const char* fallback = stills::ReasonText(selection.reason);
    const int status = PrintFrames(namer, file, json, true, [&](bool& failed) -> std::optional<ListedFrame> {
        const std::optional<media::FrameSource::Choice> choice =
            frames.NextChosen([](uint32_t) { return InterruptSignal() == 0; });
        // A stop asked for ends the list where it is: it is not the whole selection.
        failed = InterruptSignal() != 0;
        if (!choice || failed)
            return std::nullopt;
        // Taken as a run takes it, which keeps the frames after it coming; a frame that cannot
        // be decoded or analysed ends the list.
        if (!frames.GetStill(choice->index)) {
            Fail(kExitFailure, "frame " + std::to_string(choice->index) + " of '" + file +
                                   "' cannot be decoded or analysed: " + frames.LastError());
            failed = true;
            return std::nullopt;
        }
        const std::optional<stills::StillReason> reason = stills::ReasonOfText(choice->reason);
        return ListedFrame{choice->index, reason ? stills::ReasonText(*reason) : fallback,
                           choice->score ? choice->score : choice->change};
    });
    if (const int signal = InterruptSignal(); signal != 0) {
        Fail(kExitInterrupted, "interrupted: the list of '" + file + "' is not complete");
        return 128 + signal;
    }
    return status;
}
