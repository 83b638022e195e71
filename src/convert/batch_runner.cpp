#include "convert/batch_runner.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include "convert/frame_still.h"
#include "convert/still_colour.h"
#include "convert/still_encoders.h"
#include "convert/still_namer.h"
#include "media/analysis/frame_selector.h"
#include "media/frame_source.h"
#include "stills/still_file.h"
#include "stills/write_tiff.h"

namespace {

// How a run ends early, noted while the stills before it are still being finished.
struct PendingEnd {
    BatchEnd end = BatchEnd::Completed;
    uint32_t frame = 0;
    std::string detail;
};

class BatchRun {
public:
    // The stills are described as the frame source makes them (a kept HDR stream's colour).
    BatchRun(const BatchJob& job, BatchReport& report)
        : m_job(job), m_run(FramesOf(job)), m_still(job.frames ? WithStillColour(job.still, *job.frames) : job.still),
          m_report(report)
    {
    }

    BatchOutcome Run();

private:
    // The still's name, or nothing when the rate cannot name the frame.
    std::optional<std::string> NameOf(uint32_t frame) const;
    bool KeptAlready(const std::string& name) const;
    // Writes the oldest still the encoders hold and reports it; false when the write failed.
    bool FinishOldest();
    bool FinishAll();
    // The outcome, once the run is over.
    BatchOutcome Finished();
    // Reports the still under its final name to the job's record; false when that failed.
    bool Record(uint32_t frame, const std::string& name, uint64_t bytes, const pixels::PictureMarks& marks, bool kept);
    stills::StillText TextOf(uint32_t frame, const std::string& name) const;

    const BatchJob& m_job;
    const media::decode::FrameRun m_run;  // the frames to write
    const stills::StillSettings m_still;  // the job's, with the stills' colour description
    BatchReport& m_report;
    BatchOutcome m_outcome;
    std::unique_ptr<StillEncoders> m_encoders;
    uint32_t m_width = 0, m_height = 0;
    pixels::FrameLayout m_layout = pixels::FrameLayout::Rgb;
    bool m_lastTaken = false;  // the last frame's image went to the encoders
    // Why the selector chose each frame fetched and not yet recorded.
    std::map<uint32_t, media::decode::FrameChoice> m_choices;
};

std::optional<std::string> BatchRun::NameOf(uint32_t frame) const
{
    if (m_job.namer)
        return m_job.namer->Name(frame);
    std::optional<std::string> name = FrameStillName(m_job.directory.c_str(), nullptr, frame, m_job.fps, m_job.clocks);
    if (name)
        *name = WithStillExtension(std::move(*name), m_still);
    return name;
}

bool BatchRun::KeptAlready(const std::string& name) const
{
    if (!m_job.keepComplete)
        return false;
    // A still of a size known before writing is complete at exactly that size; any other is
    // complete by construction under its final name (only ever renamed there whole).
    if (const std::optional<uint64_t> size =
            stills::KnownStillSize(m_still, m_width, m_height, pixels::SampleBits(m_layout)))
        return stills::IsCompleteFile(name.c_str(), *size);
    return stills::IsRegularFile(name.c_str());
}

stills::StillText BatchRun::TextOf(uint32_t frame, const std::string& name) const
{
    return m_still.provenance && m_job.provenance ? m_job.provenance(frame, name) : stills::StillText{};
}

bool BatchRun::FinishOldest()
{
    EncodedFrame& still = m_encoders->WaitOldest();
    errno = 0;
    const bool written = still.encodedOk &&
                         stills::WriteStillBytes(still.name.c_str(), still.encoded.data(), still.encoded.size());
    if (!written) {
        m_outcome.end = BatchEnd::WriteFailed;
        m_report.WriteFailed(still.frame, still.name, still.encodedOk ? errno : 0);
        m_report.FrameDone(still.frame, still.image->Data(), StillResult::NotWritten);
        m_encoders->PopOldest();
        return false;
    }
    ++m_outcome.written;
    const bool recorded = Record(still.frame, still.name, still.encoded.size(), still.image->Marks(), false);
    m_report.FrameDone(still.frame, still.image->Data(), StillResult::Written);
    m_encoders->PopOldest();
    return recorded;
}

bool BatchRun::Record(uint32_t frame, const std::string& name, uint64_t bytes, const pixels::PictureMarks& marks,
                      bool kept)
{
    // A chosen frame's reason goes with it, and is then no longer needed.
    std::optional<media::decode::FrameChoice> choice;
    if (const auto it = m_choices.find(frame); it != m_choices.end()) {
        choice = std::move(it->second);
        m_choices.erase(it);
    }
    if (!m_job.completed || m_job.completed({frame, name, bytes, marks, kept, choice ? &*choice : nullptr}))
        return true;
    m_outcome.end = BatchEnd::RecordFailed;
    return false;
}

bool BatchRun::FinishAll()
{
    while (m_encoders && !m_encoders->Empty())
        if (!FinishOldest())
            return false;
    return true;
}

BatchOutcome BatchRun::Finished()
{
    // The last frame went to the encoders: the outcome keeps its image past them.
    if (m_encoders && m_lastTaken) {
        m_encoders->Stop();
        m_outcome.lastImage = m_encoders->Reclaim(m_outcome.lastFrame);
        m_outcome.lastRgb = m_outcome.lastImage ? m_outcome.lastImage->Data() : nullptr;
    }
    return std::move(m_outcome);
}

BatchOutcome BatchRun::Run()
{
    if (m_run.Empty())
        return Finished();
    // A pattern that does not keep names apart by itself ({source_timecode}, {time}) is
    // checked over the whole run first: no still overwrites another.
    if (m_job.namer)
        if (const std::optional<StillNamer::NameClash> clash = m_job.namer->FirstNameClash(m_run)) {
            m_outcome.end = BatchEnd::NamesClash;
            m_report.NamesClash(clash->earlier, clash->frame);
            return Finished();
        }
    m_layout = m_job.frames->StillLayout();
    m_width = m_job.frames->StillWidth();
    m_height = m_job.frames->StillHeight();
    // Keyframes are decoded each from its own packet; a selector is offered every frame of the
    // run; other runs read ahead.
    if (m_job.selector) {
        if (!m_job.frames->ReadAheadChosen(m_run, m_layout, m_job.selector())) {
            m_outcome.end = BatchEnd::FetchFailed;
            m_report.FetchFailed(m_run.Front(), m_job.frames->LastError());
            return Finished();
        }
    } else if (m_job.keyframes) {
        m_job.frames->ReadKeyframes(m_run.Front(), m_run.Back());
    } else {
        m_job.frames->ReadAhead(m_run, m_layout);
    }
    // Stills that go to the file as their rows are written right away, from the frame source's
    // rows; the others are encoded on threads of their own while the next frames are fetched.
    if (!WrittenAsRows(m_still)) {
        const unsigned threads = m_job.encodingThreads ? m_job.encodingThreads : StillEncoders::DefaultThreads();
        m_encoders = std::make_unique<StillEncoders>(threads, 2 * size_t{threads}, m_width, m_height, m_layout,
                                                     m_still);
    }

    PendingEnd pending;
    // The frames in order: the run's, or those its selector chooses, as it chooses them (a stop
    // asked for while it analyses ends the run).
    uint64_t position = 0;
    bool stopWhileChoosing = false;
    // The furthest frame the selector has looked at: the progress told never goes back to a
    // frame chosen a little later than it was analysed.
    uint32_t reached = 0;
    const auto next = [&]() -> std::optional<uint32_t> {
        if (!m_job.selector)
            return position < m_run.Size() ? std::optional<uint32_t>(m_run[position++]) : std::nullopt;
        const std::optional<media::decode::FrameChoice> choice = m_job.frames->NextChosen([&](uint32_t analysed) {
            reached = std::max(reached, analysed);
            stopWhileChoosing = !m_report.Continue(reached);
            return !stopWhileChoosing;
        });
        if (!choice)
            return std::nullopt;
        m_choices[choice->index] = *choice;
        return choice->index;
    };
    while (const std::optional<uint32_t> at = next()) {
        const uint32_t i = *at;
        reached = std::max(reached, i);
        if (!m_report.Continue(m_job.selector ? reached : i)) {
            pending.end = BatchEnd::Stopped;
            break;
        }
        m_outcome.lastFrame = i;
        m_lastTaken = false;
        m_outcome.lastRgb = m_job.frames->GetStill(i);
        if (!m_outcome.lastRgb && m_job.keyframes && m_job.frames->NotKeyframe()) {
            ++m_outcome.refused;  // the index says keyframe, the decoder does not
            continue;
        }
        if (!m_outcome.lastRgb) {
            pending = {BatchEnd::FetchFailed, i, m_job.frames->LastError()};
            break;
        }
        const std::optional<std::string> name = NameOf(i);
        if (!name) {
            pending = {BatchEnd::RateRefused, i, {}};
            break;
        }
        if (KeptAlready(*name)) {
            // Reported in frame order: the stills before it are finished first.
            if (!FinishAll())
                return Finished();
            ++m_outcome.kept;
            const bool recorded = Record(i, *name, stills::FileSize(name->c_str()), m_job.frames->Marks(), true);
            m_report.FrameDone(i, m_outcome.lastRgb, StillResult::Kept);
            if (!recorded)
                return Finished();
            continue;
        }
        if (m_encoders) {
            if (m_encoders->Full() && !FinishOldest())
                return Finished();
            // The frame source hands its image over (a spare one takes its place): the pixels
            // are not copied on their way to the encoders.
            std::unique_ptr<pixels::FrameImage> image = m_job.frames->TakeStill(i, m_encoders->Spare());
            if (!image) {
                m_outcome.lastRgb = nullptr;
                pending = {BatchEnd::FetchFailed, i, m_job.frames->LastError()};
                break;
            }
            m_outcome.lastRgb = image->Data();
            m_lastTaken = true;
            const stills::StillText text = TextOf(i, *name);
            m_encoders->Submit(i, *name, std::move(image), &text);
            continue;
        }
        errno = 0;
        if (!WriteStillRows(*name, m_width, m_height, m_outcome.lastRgb, m_layout, m_still)) {
            m_outcome.end = BatchEnd::WriteFailed;
            m_report.WriteFailed(i, *name, errno);
            m_report.FrameDone(i, m_outcome.lastRgb, StillResult::NotWritten);
            return Finished();
        }
        ++m_outcome.written;
        const bool recorded = !m_job.completed ||
                              Record(i, *name, stills::FileSize(name->c_str()), m_job.frames->Marks(), false);
        m_report.FrameDone(i, m_outcome.lastRgb, StillResult::Written);
        if (!recorded)
            return Finished();
    }
    if (stopWhileChoosing)
        pending.end = BatchEnd::Stopped;
    // The stills in hand are finished (a stop or a failure ends the run after them).
    if (!FinishAll())
        return Finished();
    m_outcome.end = pending.end;
    if (pending.end == BatchEnd::FetchFailed)
        m_report.FetchFailed(pending.frame, pending.detail);
    else if (pending.end == BatchEnd::RateRefused)
        m_report.RateRefused(pending.frame);
    return Finished();
}

}  // namespace

media::decode::FrameRun FramesOf(const BatchJob& job)
{
    if (job.listed)
        return media::decode::FrameRun::Listed(*job.listed);
    if (job.step == 0)
        return {};
    return media::decode::FrameRun::Every(job.first, job.last, job.step);
}

BatchOutcome RunBatch(const BatchJob& job, BatchReport& report)
{
    return BatchRun(job, report).Run();
}
