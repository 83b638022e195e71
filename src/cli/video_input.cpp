#include "video_input.h"

#include "exit_status.h"
#include "frame_checks.h"

#include "convert/open_failure.h"

#include <cstdio>

StreamFacts FactsOf(const media::AviStream& stream)
{
    const media::AviStreamInfo& info = stream.Info();
    StreamFacts f;
    f.width = static_cast<uint32_t>(info.right - info.left);
    f.height = static_cast<uint32_t>(info.bottom - info.top);
    f.frames = info.dwLength;
    switch (info.lengthSource) {
    case media::FrameCountSource::Header: f.framesSource = "header"; break;
    case media::FrameCountSource::Index: f.framesSource = "index"; break;
    case media::FrameCountSource::Movi: f.framesSource = "movi"; break;
    case media::FrameCountSource::SampleTable: f.framesSource = "sample_table"; break;
    case media::FrameCountSource::DemuxPass: f.framesSource = "demux_pass"; break;
    }
    f.rate = info.dwRate;
    f.scale = info.dwScale;
    f.fps = static_cast<double>(info.dwRate) / static_cast<double>(info.dwScale);
    if (info.variableRate) {
        f.variableRate = true;
        f.clocks = &stream.Clocks();
        f.ticks = &stream.FrameTicks();
        stream.TickLength(f.tickNum, f.tickDen);
    }
    return f;
}

std::string FormatFps(double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

bool OpenVideo(const std::string& path, VideoInput& input)
{
    std::string detail;
    input.stream = media::AviStream::Open(path, &detail, media::FileKinds::AllVideo);
    if (!input.stream) {
        Fail(kExitFailure, CannotReadText(path, detail));
        return false;
    }
    input.facts = FactsOf(*input.stream);
    return true;
}

bool OpenDecoder(const std::string& path, VideoInput& input, media::FrameSourceUse use)
{
    std::string detail;
    input.frames = media::AviFrameSource::Open(*input.stream, &detail, use);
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

std::string PictureNotesText(const media::AviFrameSource& frames)
{
    std::string text;
    for (const std::string& note : frames.PictureNotes())
        text += "; " + note;
    return text;
}
