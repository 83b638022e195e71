/*
 * Opens one video and prints its facts as "key: value" lines on standard output. It returns the
 * failure status when the video cannot be opened or standard output cannot be written, and success
 * otherwise.
 */
#include "commands.h"

#include "exit_status.h"
#include "video_input.h"

#include <cstdio>

int RunInfo(const CliOptions& options)
{
    const std::string& file = options.operands[0];
    VideoInput input;
    if (!OpenVideo(file, input))
        return kExitFailure;
    const StreamFacts& f = input.facts;
    std::printf("file: %s\n", file.c_str());
    std::printf("width: %lu\n", static_cast<unsigned long>(f.width));
    std::printf("height: %lu\n", static_cast<unsigned long>(f.height));
    std::printf("frames: %lu\n", static_cast<unsigned long>(f.frames));
    // frames_source is printed only when the frame count came from somewhere other than the
    // header.
    if (std::string(f.framesSource) != "header")
        std::printf("frames_source: %s\n", f.framesSource);
    // last_frame is the zero-based index of the final frame, frames - 1; with no frames it prints
    // none rather than letting the unsigned subtraction wrap.
    if (f.frames > 0)
        std::printf("last_frame: %lu\n", static_cast<unsigned long>(f.frames - 1));
    else
        std::printf("last_frame: none\n");
    std::printf("fps: %s\n", FormatFps(f.fps).c_str());
    std::printf("rate: %lu\n", static_cast<unsigned long>(f.rate));
    std::printf("scale: %lu\n", static_cast<unsigned long>(f.scale));
    std::printf("duration: %s\n", FormatDuration(f.frames, f.fps).c_str());
    // Flushing here surfaces write errors that the buffered printf calls above would otherwise
    // hide.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitFailure, "cannot write to standard output");
    return kExitOk;
}
