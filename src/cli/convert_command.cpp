#include "commands.h"

#include "convert/batch_runner.h"
#include "convert/frame_still.h"
#include "convert/open_failure.h"
#include "convert/still_colour.h"
#include "convert/still_encoders.h"
#include "convert/still_namer.h"
#include "convert/still_origin.h"

#include "exit_status.h"
#include "frame_checks.h"
#include "interrupt.h"
#include "output_space.h"
#include "progress_meter.h"
#include "stills/frame_file_name.h"
#include "stills/still_file.h"
#include "stills/still_manifest.h"
#include "video_input.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

struct Range {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t step = 1;
    uint64_t Frames() const { return (uint64_t{last} - first) / step + 1; }
};

// The frame of time `t` by the stream's rate (frame k starts at k x scale / rate seconds): the
// first frame that starts at or after it (`up`), or the last that starts at or before it.
uint64_t FrameAt(const TimeValue& t, const media::VideoStream& stream, bool up)
{
    __extension__ typedef unsigned __int128 Wide;  // (rate < 2^32 and numerator < 2^64: 96 bits)
    const media::VideoFacts& f = stream.Facts();
    if (f.variableRate && !stream.FrameTicks().empty()) {
        // By when each frame is presented: the first at or after t (up), else the last at or
        // before it (the frame on show at t).
        int tickNum = 0, tickDen = 1;
        stream.TickLength(tickNum, tickDen);
        const auto at = [&](int64_t ticks) { return Wide(ticks) * static_cast<unsigned>(tickNum) * t.denominator; };
        const Wide wanted = Wide{t.numerator} * static_cast<unsigned>(tickDen);
        const std::vector<int64_t>& ticks = stream.FrameTicks();
        if (up)
            return static_cast<uint64_t>(std::partition_point(ticks.begin(), ticks.end(),
                                                              [&](int64_t k) { return at(k) < wanted; }) -
                                         ticks.begin());
        const auto after = std::partition_point(ticks.begin(), ticks.end(), [&](int64_t k) { return at(k) <= wanted; });
        return after == ticks.begin() ? 0 : static_cast<uint64_t>(after - ticks.begin() - 1);
    }
    const Wide num = Wide{t.numerator} * static_cast<uint64_t>(f.rate.num);
    const Wide den = Wide{t.denominator} * static_cast<uint64_t>(f.rate.den);
    Wide k = num / den;
    if (up && num % den != 0)
        ++k;
    return k > Wide{UINT64_MAX} ? UINT64_MAX : static_cast<uint64_t>(k);
}

// The frames asked for, the end clamped to the last frame, every step-th of them; false (with
// the message) when the range holds no frame or times cannot be turned into frames.
bool ResolveRange(const CliOptions& options, const std::string& file, const media::VideoStream& stream, Range& range)
{
    const media::VideoFacts& facts = stream.Facts();
    if (facts.frames == 0) {
        Fail(kExitFailure, "the range holds no frame: " + NoFramesText(file));
        return false;
    }
    if ((options.startTime || options.endTime) && !facts.rate.Valid()) {
        Fail(kExitFailure, "the frame rate of '" + file + "' cannot turn times into frames");
        return false;
    }
    const uint32_t last = facts.frames - 1u;
    const uint64_t start = options.startTime ? FrameAt(*options.startTime, stream, true) : options.start.value_or(0);
    const uint64_t end = std::min<uint64_t>(
        options.endTime ? FrameAt(*options.endTime, stream, false) : options.end.value_or(last), last);
    if (start > end) {
        Fail(kExitFailure, "the range holds no frame: start " + std::to_string(start) +
                               " lies past end " + std::to_string(end) + " (the last frame is " +
                               std::to_string(last) + ")");
        return false;
    }
    range.first = static_cast<uint32_t>(start);
    range.step = options.every;
    range.last = static_cast<uint32_t>(start + (end - start) / range.step * range.step);
    return true;
}

void Summarize(ProgressMeter::Style style, uint64_t written, uint64_t kept, uint64_t refused, double seconds,
               const media::DecodeDamage& damage, const std::string& pictureNotes)
{
    if (style == ProgressMeter::Style::kNone)
        return;
    std::fprintf(stderr, "wrote %llu files", static_cast<unsigned long long>(written));
    if (kept > 0)
        std::fprintf(stderr, ", kept %llu complete ones", static_cast<unsigned long long>(kept));
    std::fprintf(stderr, " in %.2f s (%.1f frames a second)", seconds,
                 seconds > 0 ? static_cast<double>(written) / seconds : 0.0);
    if (refused > 0)
        std::fprintf(stderr, "; %llu keyframes of the index left out: the decoder does not take them for keyframes",
                     static_cast<unsigned long long>(refused));
    // Damage the decoder met: the stills of concealed chunks are its patched-up pictures.
    if (damage.concealed > 0 || damage.lost > 0) {
        std::fprintf(stderr, "; damaged chunks: %llu concealed by the decoder, %llu lost",
                     static_cast<unsigned long long>(damage.concealed), static_cast<unsigned long long>(damage.lost));
        if (!damage.reason.empty())
            std::fprintf(stderr, " (%s)", damage.reason.c_str());
    }
    std::fputs(pictureNotes.c_str(), stderr);
    std::fputc('\n', stderr);
}

// What the batch's frames and failures mean on a terminal: the meter moves on each frame done,
// an interrupt (SIGINT, SIGTERM, SIGHUP) ends the run after the frame in hand, a failure is
// one line on standard error.
class CliBatchReport : public BatchReport {

public:
    CliBatchReport(const std::string& file, ProgressMeter& meter, uint64_t& done)
        : m_file(file), m_meter(meter), m_done(done)
    {
    }

    bool Continue(uint32_t) override { return InterruptSignal() == 0; }
    void FrameDone(uint32_t, const uint8_t*, StillResult result) override
    {
        if (result != StillResult::NotWritten)
            m_meter.Update(++m_done);
    }
    void FetchFailed(uint32_t frame, const std::string& detail) override
    {
        Fail(kExitFailure, "cannot decode frame " + std::to_string(frame) + " of '" + m_file +
                               "': " + detail);
    }
    void RateRefused(uint32_t) override
    {
        // Checked before the run (CheckNamingRate); a batch refuses it all the same.
        Fail(kExitFailure, "the frame rate of '" + m_file + "' cannot name frames");
    }
    // Checked before the run (FirstNameClash), with the frames named: the run has said so already.
    void NamesClash(uint32_t earlier, uint32_t frame) override
    {
        std::fprintf(stderr, "stillcutter-cli: frames %lu and %lu would have the same name\n",
                     static_cast<unsigned long>(earlier), static_cast<unsigned long>(frame));
    }
    void WriteFailed(uint32_t, const std::string& name, int error) override
    {
        errno = error;
        Fail(kExitFailure, "cannot write '" + name + "': " + SystemReason());
    }

private:
    const std::string& m_file;
    ProgressMeter& m_meter;
    uint64_t& m_done;
};

}  // namespace

namespace {

// The rows of the manifest for stills a --skip-existing rerun keeps without decoding them:
// from their names and the stream's facts (keyframe and damage unknown). The run's frames are
// every step-th of the range, or `keyframes` when given.
bool RecordKeptBefore(stills::StillManifest& manifest, const StillNamer& namer, const Range& range,
                      const std::vector<uint32_t>* keyframes, uint32_t firstToWrite, bool anyToWrite)
{
    size_t key = 0;
    const uint64_t past = uint64_t{range.last} + 1;
    const uint64_t start = !keyframes ? range.first : keyframes->empty() ? past : (*keyframes)[0];
    for (uint64_t frame = start; frame <= range.last && (!anyToWrite || frame < firstToWrite);
         frame = !keyframes ? frame + range.step : ++key < keyframes->size() ? (*keyframes)[key] : past) {
        const auto i = static_cast<uint32_t>(frame);
        const std::optional<std::string> name = namer.Name(i);
        if (!name)
            continue;
        stills::ManifestRow row;
        row.frame = i;
        row.file = *name;
        if (const std::optional<FrameTime> time = namer.Time(i)) {
            row.timeNum = time->num;
            row.timeDen = time->den;
        }
        row.bytes = stills::FileSize(name->c_str());
        if (std::string error; !manifest.Append(row, error)) {
            Fail(kExitFailure, error);
            return false;
        }
    }
    return true;
}

stills::StillDamage DamageOf(pixels::PictureDamage damage)
{
    switch (damage) {
    case pixels::PictureDamage::Clean: return stills::StillDamage::Clean;
    case pixels::PictureDamage::Concealed: return stills::StillDamage::Concealed;
    case pixels::PictureDamage::Repeated: return stills::StillDamage::Repeated;
    }
    return stills::StillDamage::Unknown;
}

}  // namespace

int RunConvert(const CliOptions& options)
{
    const std::string& file = options.operands[0];
    const std::string& folder = options.operands[1];
    std::string patternError;
    const std::optional<stills::NamePattern> pattern =
        options.namePattern ? stills::ParseNamePattern(*options.namePattern, patternError) : stills::DefaultNamePattern();
    if (!pattern)
        return Fail(kExitUsage, patternError);
    VideoInput input;
    if (!CheckOutputFolder(folder))
        return kExitFailure;
    InstallInterruptHandlers();
    const ProgressMeter::Style style = ProgressMeter::StyleFor(options.quiet, options.progressLines);
    if (const int status = OpenVideo(file, input, style, options.indexCache); status != kExitOk)
        return status;
    const media::VideoFacts& facts = input.stream->Facts();
    const std::vector<media::FrameClock>* clocks = facts.variableRate ? &input.stream->Clocks() : nullptr;
    Range range;
    // Only a timecode in the names needs a rate that names frames.
    const bool timecodeNames = pattern->Uses(stills::NameField::Timecode);
    if (!ResolveRange(options, file, *input.stream, range) ||
        (timecodeNames && !CheckNamingRate(file, facts, input.stream->Clocks().size())) || !CheckStillSize(facts) ||
        !OpenDecoder(file, input, media::FrameSourceUse::Batches, options.picture.hdr))
        return kExitFailure;
    if (const int status = ApplyPictureOptions(file, options.picture, input); status != kExitOk)
        return status;

    // Keyframes only: those of the range, as the index lists them.
    std::optional<std::vector<uint32_t>> keyframes;
    if (options.keyframes) {
        keyframes = input.frames->IndexKeyframes(range.first, range.last);
        if (!keyframes)
            return Fail(kExitFailure, "'" + file + "' has no index that tells its keyframes: --keyframes cannot find them");
    }
    const std::vector<uint32_t>* keyList = keyframes ? &*keyframes : nullptr;
    const media::FrameSource& frames = *input.frames;
    const StillNamer namer(*input.stream, folder, *pattern, options.still.format, file);
    if (const std::optional<StillNamer::NameClash> clash = namer.FirstNameClash(range.first, range.last, range.step)) {
        const std::string named = "the name pattern '" + pattern->Text() + "'";
        if (pattern->UsesOnlyTime())
            return Fail(kExitUsage, named + " gives frame " + std::to_string(clash->frame) +
                                        " the name of the frame before it: this stream has more than 1000 frames a "
                                        "second; add {frame} or {timecode}");
        if (clash->earlier == clash->frame)
            return Fail(kExitUsage, named + " gives frame " + std::to_string(clash->frame) +
                                        " no name: the source states no timecode for it; add {frame} or {timecode}");
        return Fail(kExitUsage, named + " gives frames " + std::to_string(clash->earlier) + " and " +
                                    std::to_string(clash->frame) + " the same name: the source's timecode repeats "
                                    "or is missing there; add {frame} or {timecode}");
    }
    // A still's size is known before writing for the uncompressed TIFF without text or a colour
    // description (a kept HDR stream's) alone.
    const std::optional<uint64_t> knownSize =
        stills::KnownStillSize(WithStillColour(options.still, frames), frames.StillWidth(), frames.StillHeight(),
                               pixels::SampleBits(frames.StillLayout()));
    const auto nameOf = [&](uint32_t i) { return namer.Name(i).value_or(std::string()); };
    const SpacePlan plan =
        keyList ? PlanOutput(folder, *keyList, knownSize, options.skipExisting, nameOf)
                : PlanOutput(folder, range.first, range.last, range.step, knownSize, options.skipExisting, nameOf);
    if (!CheckRoom(folder, plan))
        return kExitFailure;

    std::unique_ptr<stills::StillManifest> manifest;
    if (options.manifest) {
        std::string error;
        manifest = stills::StillManifest::Open(*options.manifest, error);
        if (!manifest)
            return Fail(kExitFailure, error);
        if (!RecordKeptBefore(*manifest, namer, range, keyList, plan.firstToWrite, plan.anyToWrite))
            return kExitFailure;
    }

    const auto started = std::chrono::steady_clock::now();
    const uint64_t total = keyList ? keyList->size() : range.Frames();
    // Frames before the first missing one are kept as they are and never decoded.
    uint64_t done = !plan.anyToWrite ? total
                    : keyList ? static_cast<uint64_t>(std::lower_bound(keyList->begin(), keyList->end(), plan.firstToWrite) -
                                                      keyList->begin())
                              : (plan.firstToWrite - range.first) / range.step;
    BatchOutcome outcome;
    {
        ProgressMeter meter(style, total);
        if (plan.anyToWrite) {
            BatchJob job;
            job.frames = input.frames.get();
            job.directory = folder;
            job.fps = facts.Fps();
            job.clocks = clocks;
            job.namer = &namer;
            job.first = plan.firstToWrite;
            job.last = range.last;
            job.step = range.step;
            job.keyframes = options.keyframes;
            job.keepComplete = options.skipExisting;
            job.still = options.still;
            job.provenance = [&](uint32_t frame, const std::string&) {
                return StillOriginText(namer, file, frame, frames.Options());
            };
            const unsigned threads = StillEncoders::DefaultThreads();
            std::optional<RoomWatch> room;
            if (!knownSize)
                room.emplace(folder, 2 * uint64_t{threads} + 1);
            if (manifest || room)
                job.completed = [&](const CompletedStill& still) {
                    // The still is whole under its name: its row goes in before the room is
                    // checked, so that a run stopped for room lists every still it leaves.
                    if (manifest) {
                        stills::ManifestRow row;
                        row.frame = still.frame;
                        row.file = still.name;
                        if (const std::optional<FrameTime> time = namer.Time(still.frame)) {
                            row.timeNum = time->num;
                            row.timeDen = time->den;
                        }
                        // A still kept from an earlier run was not made of this run's picture:
                        // its keyframe and damage are unknown, as for the kept stills before
                        // the first one written (RecordKeptBefore).
                        if (!still.kept) {
                            row.keyframe = still.marks.keyframe;
                            row.damage = DamageOf(still.marks.damage);
                        }
                        row.bytes = still.bytes;
                        if (std::string error; !manifest->Append(row, error)) {
                            Fail(kExitFailure, error);
                            return false;
                        }
                    }
                    return !room || still.kept || room->Check(still.bytes, still.frame);
                };
            CliBatchReport report(file, meter, done);
            outcome = RunBatch(job, report);
            if (outcome.end == BatchEnd::FetchFailed || outcome.end == BatchEnd::RateRefused ||
                outcome.end == BatchEnd::WriteFailed || outcome.end == BatchEnd::RecordFailed)
                return kExitFailure;  // the report, the manifest or the room watch printed why
        }
        meter.Finish(done);
    }
    if (manifest) {
        if (std::string error; !manifest->Close(error))
            return Fail(kExitFailure, error);
    }
    if (const int signal = InterruptSignal(); signal != 0) {
        Fail(kExitInterrupted, "interrupted after " + std::to_string(done) + " of " +
                                   std::to_string(total) + " frames; every file written is complete");
        return 128 + signal;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Summarize(style, outcome.written, total - outcome.written - outcome.refused, outcome.refused, seconds,
              input.frames->Damage(),
              PictureNotesText(*input.frames));
    return kExitOk;
}
