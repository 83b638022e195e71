#include "video_input.h"

#include "exit_status.h"
#include "frame_checks.h"

#include "convert/open_failure.h"

#include <cstdio>

std::string FormatFps(double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

bool OpenVideo(const std::string& path, VideoInput& input)
{
    media::OpenFailure failure;
    input.stream = media::VideoStream::Open(path, failure);
    if (!input.stream) {
        Fail(kExitFailure, CannotOpenText(path, failure));
        return false;
    }
    return true;
}

bool OpenDecoder(const std::string& path, VideoInput& input, media::FrameSourceUse use)
{
    std::string detail;
    input.frames = media::FrameSource::Open(*input.stream, &detail, use);
    if (!input.frames) {
        Fail(kExitFailure, CannotDecodeText(path, detail));
        return false;
    }
    return true;
}

int ApplyPictureOptions(const std::string& path, const media::PictureOptions& options, VideoInput& input)
{
    if (options == media::PictureOptions{})
        return kExitOk;
    std::string why;
    if (!input.frames->SetPictureOptions(options, why)) {
        const bool noAspect = options.squarePixels && options.sarNum == 0;
        return Fail(noAspect ? kExitUsage : kExitFailure,
                    "cannot make the stills asked for from '" + path + "': " + why +
                        (noAspect ? " (give one with --sar N:M)" : ""));
    }
    return CheckStillSize(input.frames->StillWidth(), input.frames->StillHeight(),
                          pixels::SampleBits(input.frames->StillLayout()))
               ? kExitOk
               : kExitFailure;
}

std::string PictureNotesText(const media::FrameSource& frames)
{
    std::string text;
    for (const std::string& note : frames.PictureNotes())
        text += "; " + note;
    return text;
}
