#include "video_input.h"

#include "exit_status.h"
#include "frame_checks.h"
#include "interrupt.h"
#include "open_meter.h"

#include "convert/open_failure.h"

#include <cstdio>
#include <utility>

namespace {

std::function<void(int64_t, int64_t)>& PassHook()
{
    static std::function<void(int64_t, int64_t)> hook;
    return hook;
}

}  // namespace

void SetOpenPassHook(std::function<void(int64_t done, int64_t total)> hook) { PassHook() = std::move(hook); }

std::string FormatFps(double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

int OpenVideo(const std::string& path, VideoInput& input, ProgressMeter::Style style, bool indexCache)
{
    media::OpenFailure failure;
    {
        OpenMeter meter(style, path);
        media::OpenControl control;
        control.cancel = &InterruptRequested();
        control.indexCache = indexCache;
        control.progress = [&meter](int64_t done, int64_t total) {
            meter.Update(done, total);
            if (PassHook())
                PassHook()(done, total);
        };
        input.stream = media::VideoStream::Open(path, failure, control);
    }
    if (input.stream)
        return kExitOk;
    if (const int signal = InterruptSignal(); signal != 0) {
        Fail(kExitInterrupted, "interrupted while reading '" + path + "'");
        return 128 + signal;
    }
    return Fail(kExitFailure, CannotOpenText(path, failure));
}

bool OpenDecoder(const std::string& path, VideoInput& input, media::FrameSourceUse use, media::HdrMode hdr)
{
    std::string detail;
    input.frames = media::FrameSource::Open(*input.stream, &detail, use, hdr);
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
