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
#include "frame_selection.h"
#include "interrupt.h"
#include "output_space.h"
#include "progress_meter.h"
#include "selection_list.h"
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

// The manifest's row of frame `frame`'s still `name`: its time and why it was chosen.
stills::ManifestRow RowOf(const StillNamer& namer, const Selection& selection, uint32_t frame, const std::string& name)
{
    stills::ManifestRow row;
    row.frame = frame;
    row.file = name;
    if (const std::optional<FrameTime> time = namer.Time(frame)) {
        row.timeNum = time->num;
        row.timeDen = time->den;
    }
    row.reason = selection.reason;
    return row;
}

// The rows of the manifest for stills a --skip-existing rerun keeps without decoding them:
// from their names and the stream's facts (keyframe and damage unknown).
bool RecordKeptBefore(stills::StillManifest& manifest, const StillNamer& namer, const Selection& selection,
                      uint64_t firstToWrite)
{
    for (uint64_t position = 0; position < firstToWrite; ++position) {
        const uint32_t i = selection.run[position];
        const std::optional<std::string> name = namer.Name(i);
        if (!name)
            continue;
        stills::ManifestRow row = RowOf(namer, selection, i, *name);
        row.bytes = stills::FileSize(name->c_str());
        if (std::string error; !manifest.Append(row, error)) {
            Fail(kExitFailure, error);
            return false;
        }
    }
    return true;
}

// The name pattern names every frame of the run, each apart from the others; otherwise the
// usage error, printed.
bool CheckNamesApart(const StillNamer& namer, const media::FrameRun& run)
{
    const std::optional<StillNamer::NameClash> clash = namer.FirstNameClash(run);
    if (!clash)
        return true;
    const stills::NamePattern& pattern = namer.Pattern();
    const std::string named = "the name pattern '" + pattern.Text() + "'";
    if (pattern.UsesOnlyTime())
        Fail(kExitUsage, named + " gives frame " + std::to_string(clash->frame) +
                             " the name of the frame before it: this stream has more than 1000 frames a "
                             "second; add {frame} or {timecode}");
    else if (clash->earlier == clash->frame)
        Fail(kExitUsage, named + " gives frame " + std::to_string(clash->frame) +
                             " no name: the source states no timecode for it; add {frame} or {timecode}");
    else
        Fail(kExitUsage, named + " gives frames " + std::to_string(clash->earlier) + " and " +
                             std::to_string(clash->frame) + " the same name: the source's timecode repeats "
                             "or is missing there; add {frame} or {timecode}");
    return false;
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
    // A list file is read before the video is opened: what is wrong with it is told at once.
    std::optional<FrameList> list = options.frameList;
    if (list && !list->file.empty()) {
        if (std::string error; !ReadListFile(*list, error))
            return Fail(kExitFailure, error);
    }
    VideoInput input;
    // --list writes nothing: the folder need not be there yet.
    if (!options.list && !CheckOutputFolder(folder))
        return kExitFailure;
    InstallInterruptHandlers();
    const ProgressMeter::Style style = ProgressMeter::StyleFor(options.quiet, options.progressLines);
    if (const int status = OpenVideo(file, input, style, options.indexCache); status != kExitOk)
        return status;
    const media::VideoFacts& facts = input.stream->Facts();
    const std::vector<media::FrameClock>* clocks = facts.variableRate ? &input.stream->Clocks() : nullptr;
    Selection selection;
    // Only a timecode in the names needs a rate that names frames.
    const bool timecodeNames = pattern->Uses(stills::NameField::Timecode);
    if (!ResolveSelection(options, file, *input.stream, list ? &*list : nullptr, selection) ||
        (timecodeNames && !CheckNamingRate(file, facts, input.stream->Clocks().size())) || !CheckStillSize(facts))
        return kExitFailure;
    const StillNamer namer(*input.stream, folder, *pattern, options.still.format, file);
    // The decoder, for a run, and for lists that need it: keyframes are the index's, placed
    // where their pictures are displayed (the engine knows how the stream orders its pictures;
    // nothing is decoded to list them), and what a look at the pictures chooses is known once
    // they are decoded.
    // Shots and the sharpest frames write few of the frames decoded: the decoder takes every
    // core, as for single fetches, rather than leave one to the conversions.
    const bool fewWritten = options.scenes || options.sharpest || options.sharpestEvery;
    const media::FrameSourceUse use = fewWritten ? media::FrameSourceUse::Fetches : media::FrameSourceUse::Batches;
    if ((!options.list || options.keyframes || selection.selector) &&
        !OpenDecoder(file, input, use, options.picture.hdr))
        return kExitFailure;
    if (options.keyframes) {
        const std::optional<std::vector<uint32_t>> keyframes =
            input.frames->IndexKeyframes(selection.run.Front(), selection.run.Back());
        if (!keyframes)
            return Fail(kExitFailure, "'" + file + "' has no index that tells its keyframes: --keyframes cannot find them");
        selection.run = media::FrameRun::Listed(*keyframes);
        selection.reason = stills::StillReason::Keyframe;
        ChooseByPictures(options, *input.stream, selection);
    }
    if (options.list && !selection.selector)
        return CheckNamesApart(namer, selection.run) ? PrintSelection(selection, namer, file, options.json) : kExitUsage;
    if (const int status = ApplyPictureOptions(file, options.picture, input); status != kExitOk)
        return status;

    const media::FrameSource& frames = *input.frames;
    if (!CheckNamesApart(namer, selection.run))
        return kExitUsage;
    // The frames a look at the pictures chooses are known once they are analysed, as a run
    // would: decoded and chosen here, nothing written.
    if (options.list)
        return PrintChosen(selection, *input.frames, namer, file, options.json);
    // A still's size is known before writing for the uncompressed TIFF without text or a colour
    // description (a kept HDR stream's) alone.
    const std::optional<uint64_t> knownSize =
        stills::KnownStillSize(WithStillColour(options.still, frames), frames.StillWidth(), frames.StillHeight(),
                               pixels::SampleBits(frames.StillLayout()));
    const auto nameOf = [&](uint32_t i) { return namer.Name(i).value_or(std::string()); };
    // A choice that looks at the pictures writes an unknown share of the run: its room is
    // watched as it goes, and every frame of the run is offered to it (complete stills of the
    // frames it chooses are kept as they are).
    const bool byPictures = static_cast<bool>(selection.selector);
    SpacePlan plan;
    if (byPictures) {
        plan.anyToWrite = true;
        plan.firstToWrite = selection.run.Front();
    } else {
        plan = PlanOutput(folder, selection.run, knownSize, options.skipExisting, nameOf);
        if (!CheckRoom(folder, plan))
            return kExitFailure;
    }
    // The frames before the first missing one are kept as they are and never decoded.
    const uint64_t firstToWrite = plan.anyToWrite ? selection.run.PositionOf(plan.firstToWrite) : selection.run.Size();

    std::unique_ptr<stills::StillManifest> manifest;
    if (options.manifest) {
        std::string error;
        manifest = stills::StillManifest::Open(*options.manifest, error);
        if (!manifest)
            return Fail(kExitFailure, error);
        if (!RecordKeptBefore(*manifest, namer, selection, firstToWrite))
            return kExitFailure;
    }

    const auto started = std::chrono::steady_clock::now();
    const uint64_t total = selection.run.Size();
    uint64_t done = firstToWrite;
    BatchOutcome outcome;
    {
        ProgressMeter meter(style, total, byPictures);
        if (plan.anyToWrite) {
            BatchJob job;
            job.frames = input.frames.get();
            job.directory = folder;
            job.fps = facts.Fps();
            job.clocks = clocks;
            job.namer = &namer;
            const media::FrameRun toWrite = selection.run.From(firstToWrite);
            if (toWrite.IsList()) {
                job.listed.emplace();
                job.listed->reserve(static_cast<size_t>(toWrite.Size()));
                for (uint64_t position = 0; position < toWrite.Size(); ++position)
                    job.listed->push_back(toWrite[position]);
            } else {
                job.first = toWrite.Front();
                job.last = toWrite.Back();
                job.step = toWrite.Step();
            }
            // Keyframes without near-duplicates are decoded each from its packet alone; with
            // them, the selector takes each keyframe as the read-ahead fetches it.
            job.keyframes = options.keyframes && !selection.selector;
            job.selector = selection.selector;
            job.keepComplete = options.skipExisting;
            job.still = options.still;
            job.provenance = [&](uint32_t frame, const std::string&) {
                return StillOriginText(namer, file, frame, frames.Options());
            };
            const unsigned threads = StillEncoders::DefaultThreads();
            std::optional<RoomWatch> room;
            if (!knownSize || byPictures)
                room.emplace(folder, 2 * uint64_t{threads} + 1);
            if (manifest || room)
                job.completed = [&](const CompletedStill& still) {
                    // The still is whole under its name: its row goes in before the room is
                    // checked, so that a run stopped for room lists every still it leaves.
                    if (manifest) {
                        stills::ManifestRow row = RowOf(namer, selection, still.frame, still.name);
                        if (still.choice) {
                            row.reason = stills::ReasonOfText(still.choice->reason).value_or(row.reason);
                            row.score = still.choice->score ? still.choice->score : still.choice->change;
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
    // The stills of the run not written were kept complete, or (a choice by the pictures) not chosen.
    const uint64_t kept = byPictures ? outcome.kept : total - outcome.written - outcome.refused;
    Summarize(style, outcome.written, kept, outcome.refused, seconds,
              input.frames->Damage(),
              PictureNotesText(*input.frames));
    return kExitOk;
}
