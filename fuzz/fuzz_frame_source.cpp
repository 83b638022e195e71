// The whole video source on a file made of the fuzz input (AVI, MP4, QuickTime, Matroska, MXF,
// ASF: its content decides, as in the programs): opened as the programs open it, then
// fetched in the orders they use: the window's (first, middle, last, past the end, a jump back,
// a watched fetch that gives up on the way, both layouts), info's look at the first pictures,
// and a batch's (read-ahead over the first frames, over a run from the middle, which reaches the
// second decoder of streams whose pictures stand alone and the mapped chunks of raw video, and
// over every third frame); then with picture options (deinterlaced, square pixels, 16 bits),
// fetched alone, walked down from the last frame and in runs.
#include "fuzz_targets.h"
#include "media/frame_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The input goes to a file of this process's own, rewritten for every input: libavformat
// reads a path.
const std::string& InputPath()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/stillcutter-fuzz-" + std::to_string(::getpid()) + ".avi";
    }();
    return path;
}

bool WriteInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Frames of a run: at most this many, so that an input's work stays bounded.
constexpr uint32_t kRun = 6;
// Pictures larger than this (the program takes up to 512 MiB) are fetched a few times only:
// every fetch of one fills hundreds of megabytes, and an input's work must stay within seconds.
constexpr uint64_t kLargePicture = uint64_t{64} << 20;

bool IsLarge(const media::VideoStream& stream)
{
    const auto width = stream.Facts().storedWidth;
    const auto height = stream.Facts().storedHeight;
    return uint64_t{pixels::DibStride(width)} * height > kLargePicture;
}

void Fetches(media::VideoStream& stream)
{
    auto source = media::FrameSource::Open(stream, nullptr, media::FrameSourceUse::Fetches);
    if (!source)
        return;
    const uint32_t n = stream.Length();
    const uint32_t last = n > 0 ? n - 1 : 0;
    if (IsLarge(stream)) {
        source->GetFrame(last);
        source->GetFrameRgb(last);
        return;
    }
    for (const uint32_t i : {0u, n / 2, last, n, 1u, 0u}) {
        source->GetFrame(i);
        source->GetFrameRgb(i);
        source->Continues(i + 1);
    }
    // The window's watched fetch: every frame on the way wanted, given up after a few chunks.
    int chunks = 0;
    media::FetchWatch watch;
    watch.abandon = [&chunks] { return ++chunks > 4; };
    watch.wants = [](uint32_t index) { return index % 2 == 0; };
    watch.passing = [](uint32_t, const uint8_t* dib) { (void)dib[0]; };
    source->GetFrame(last, watch);
    source->GetFrame(n / 3);
    source->Damage();
    source->DescribePictures(3);  // info's look at the first pictures
}

void Batches(media::VideoStream& stream)
{
    auto source = media::FrameSource::Open(stream, nullptr, media::FrameSourceUse::Batches);
    if (!source)
        return;
    const uint32_t n = stream.Length();
    if (n == 0)
        return;
    const uint32_t length = IsLarge(stream) ? 2 : kRun;
    const auto run = [&source, n, length](uint32_t first, pixels::FrameLayout layout) {
        const uint32_t last = std::min(n - 1, first + length - 1);
        source->ReadAhead(first, last, layout);
        for (uint32_t i = first; i <= last; ++i)
            layout == pixels::FrameLayout::Rgb ? source->GetFrameRgb(i) : source->GetFrame(i);
    };
    run(0, pixels::FrameLayout::Rgb);
    if (IsLarge(stream))
        return;
    run(n / 2, pixels::FrameLayout::Dib);
    run(n > kRun ? n - kRun : 0, pixels::FrameLayout::Rgb);
    // Every third frame (convert --every), broken off after a few.
    source->ReadAhead(1, n - 1, pixels::FrameLayout::Rgb, 3);
    for (uint32_t i = 1; i < n && i < 1 + 3 * kRun; i += 3)
        source->GetFrameRgb(i);
    source->Damage();
}

// Fetches with picture options: alone in the orders the window and `frame` use (a walk down
// from the last frame among them), then in runs (every frame, every other one), each frame
// made as the still is (deinterlaced with its neighbours, in a run split between two decoders
// where the stream allows).
void WithPictureOptions(media::VideoStream& stream, const media::PictureOptions& options)
{
    auto source = media::FrameSource::Open(stream, nullptr, media::FrameSourceUse::Batches);
    if (!source)
        return;
    std::string error;
    if (!source->SetPictureOptions(options, error))
        return;
    const uint32_t n = stream.Length();
    for (const uint32_t i : {n / 2, 0u, n - 1, 1u})
        source->GetStill(i), source->GetFrame(i);
    for (uint32_t i = n; i-- > 0 && n - i <= kRun;)
        source->GetStill(i);
    source->ReadAhead(0, std::min(n - 1, 2 * kRun), source->StillLayout());
    for (uint32_t i = 0; i < n && i <= 2 * kRun; ++i)
        source->GetStill(i);
    source->ReadAhead(1, n - 1, source->StillLayout(), 2);
    for (uint32_t i = 1; i < n && i < 1 + 2 * kRun; i += 2)
        source->GetStill(i);
}

// Options chosen by a byte: deinterlaced (of the pictures flagged so, or all), field order,
// square pixels by the stream's ratio or one given, 16 bits.
media::PictureOptions ChosenOptions(uint8_t choice)
{
    media::PictureOptions options;
    options.deinterlace = static_cast<media::Deinterlace>(choice % 3);
    options.fieldOrder = static_cast<media::FieldOrder>((choice >> 2) % 3);
    options.squarePixels = choice & 0x10;
    if (choice & 0x20)
        options.sarNum = 1 + (choice >> 6), options.sarDen = 2;
    options.depth = choice & 0x80 ? 16 : 8;
    return options;
}

// Every input is fetched with options that between them take each picture stage and each path
// of colour that options choose: every frame deinterlaced and resampled to square pixels at a
// ratio given (5:3); the pictures flagged interlaced bottom field first, resampled by the
// stream's own ratio, at 16 bits. Then with options its last byte chooses, so that the fuzzer
// can steer to the rest.
void WithEveryPictureOptions(media::VideoStream& stream, uint8_t lastByte)
{
    if (IsLarge(stream) || stream.Length() == 0)
        return;
    media::PictureOptions everyFrame;
    everyFrame.deinterlace = media::Deinterlace::All;
    everyFrame.squarePixels = true;
    everyFrame.sarNum = 5, everyFrame.sarDen = 3;
    media::PictureOptions flagged;
    flagged.deinterlace = media::Deinterlace::Interlaced;
    flagged.fieldOrder = media::FieldOrder::Bottom;
    flagged.squarePixels = true;
    flagged.depth = 16;
    for (const media::PictureOptions& options : {everyFrame, flagged, ChosenOptions(lastByte)})
        WithPictureOptions(stream, options);
}

}  // namespace

int FuzzFrameSource(const uint8_t* data, size_t size)
{
    if (!WriteInput(data, size))
        return 0;
    auto stream = media::VideoStream::Open(InputPath(), nullptr);
    if (!stream)
        return 0;
    Fetches(*stream);
    Batches(*stream);
    WithEveryPictureOptions(*stream, size > 0 ? data[size - 1] : 0);
    return 0;
}
