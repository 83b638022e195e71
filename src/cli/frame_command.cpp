#include "commands.h"

#include "exit_status.h"
#include "frame_checks.h"
#include "interrupt.h"
#include "output_space.h"
#include "convert/frame_still.h"
#include "convert/still_colour.h"
#include "convert/still_namer.h"
#include "convert/still_origin.h"
#include "still_to_stdout.h"
#include "stills/temporary_still.h"
#include "video_input.h"

#include <cerrno>
#include <cstdio>

int RunFrame(const CliOptions& options)
{
    const std::string& file = options.operands[0];
    const uint32_t frame = options.frame;
    const std::string& out = options.operands[2];
    // The name and the stream the still goes to are checked before the video is read.
    const bool toStdout = out == "-";  // a file of that name is "./-"
    if (!CheckStillFileName(out))
        return kExitUsage;
    if (toStdout) {
        if (const int status = CheckStillOutputStream(); status != kExitOk)
            return status;
    }
    VideoInput input;
    InstallInterruptHandlers();
    if (const int status = OpenVideo(file, input, ProgressMeter::StyleFor(options.quiet, options.progressLines), options.indexCache);
        status != kExitOk)
        return status;
    const media::VideoFacts& facts = input.stream->Facts();
    if (frame >= facts.frames) {
        const std::string has = facts.frames == 0 ? "it has no frames"
                                                  : "its frames are 0 to " + std::to_string(facts.frames - 1);
        return Fail(kExitFailure, std::to_string(frame) + " is not a frame of '" + file + "': " + has);
    }
    if (!CheckSavingRate(file, facts) || !CheckStillSize(facts) ||
        !OpenDecoder(file, input, media::FrameSourceUse::Fetches, options.picture.hdr))
        return kExitFailure;
    if (const int status = ApplyPictureOptions(file, options.picture, input); status != kExitOk)
        return status;
    const media::FrameSource& frames = *input.frames;
    // The stills as the source makes them: a kept HDR stream's are described.
    const stills::StillSettings settings = WithStillColour(options.still, frames);
    const pixels::FrameLayout layout = frames.StillLayout();
    const uint32_t width = frames.StillWidth(), height = frames.StillHeight();
    if (!toStdout) {
        const std::optional<uint64_t> fileSize =
            stills::KnownStillSize(settings, width, height, pixels::SampleBits(layout));
        const SpacePlan plan = PlanOutput(FolderOf(out), media::FrameRun::Every(0, 0), fileSize, false,
                                          [&](uint32_t) { return out; });
        if (!CheckRoom(FolderOf(out), plan))
            return kExitFailure;
    }

    const uint8_t* rgb = input.frames->GetStill(frame);
    if (!rgb)
        return Fail(kExitFailure, "cannot decode frame " + std::to_string(frame) + " of '" + file +
                                      "': " + input.frames->LastError());
    // Interrupted before the still is written: nothing is.
    if (const int signal = InterruptSignal(); signal != 0)
        return 128 + signal;
    stills::StillText text;
    if (options.still.provenance) {
        const StillNamer namer(*input.stream, FolderOf(out), stills::DefaultNamePattern(), options.still.format, file);
        text = StillOriginText(namer, file, frame, frames.Options());
    }
    if (toStdout) {
        if (std::string reason; !WriteStillToStdout(width, height, rgb, layout, settings, &text, reason))
            return Fail(kExitFailure, reason);
    } else {
        errno = 0;
        std::string encoderError;
        if (!WriteStillRows(out, width, height, rgb, layout, settings, &text, &encoderError))
            return Fail(kExitFailure, "cannot write '" + out + "': " +
                                          (encoderError.empty() ? SystemReason() : encoderError));
    }
    if (!options.quiet && !frames.PictureNotes().empty())
        std::fprintf(stderr, "%s\n", PictureNotesText(frames).substr(2).c_str());
    if (const int signal = InterruptSignal(); signal != 0)
        return 128 + signal;  // the file was finished first
    return kExitOk;
}
