#include "convert/batch_runner.h"

#include <cerrno>
#include <optional>

#include "convert/frame_still.h"
#include "convert/still_encoders.h"
#include "convert/still_namer.h"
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
    BatchRun(const BatchJob& job, BatchReport& report) : m_job(job), m_report(report) {}

    BatchOutcome Run();

private:
    // The still's name, or nothing when the rate cannot name the frame.
    std::optional<std::string> NameOf(uint32_t frame) const;
    bool KeptAlready(const std::string& name) const;
    // Writes the oldest still the encoders hold and reports it; false when the write failed.
    bool FinishOldest();
    bool FinishAll();
    // Reports the still under its final name to the job's record; false when that failed.
    bool Record(uint32_t frame, const std::string& name, uint64_t bytes, const pixels::PictureMarks& marks, bool kept);
    stills::StillText TextOf(uint32_t frame, const std::string& name) const;

    const BatchJob& m_job;
    BatchReport& m_report;
    BatchOutcome m_outcome;
    std::unique_ptr<StillEncoders> m_encoders;
    uint32_t m_width = 0, m_height = 0;
    pixels::FrameLayout m_layout = pixels::FrameLayout::Rgb;
};

std::optional<std::string> BatchRun::NameOf(uint32_t frame) const
{
    if (m_job.namer)
        return m_job.namer->Name(frame);
    std::optional<std::string> name = FrameStillName(m_job.directory.c_str(), nullptr, frame, m_job.fps, m_job.clocks);
    if (name)
        *name = WithStillExtension(std::move(*name), m_job.still);
    return name;
}

bool BatchRun::KeptAlready(const std::string& name) const
{
    if (!m_job.keepComplete)
        return false;
    // A still of a size known before writing is complete at exactly that size; any other is
    // complete by construction under its final name (only ever renamed there whole).
    if (const std::optional<uint64_t> size =
            stills::KnownStillSize(m_job.still.format, m_width, m_height, pixels::SampleBits(m_layout));
        size && !m_job.still.provenance)
        return stills::IsCompleteFile(name.c_str(), *size);
    return stills::IsRegularFile(name.c_str());
}

stills::StillText BatchRun::TextOf(uint32_t frame, const std::string& name) const
{
    return m_job.still.provenance && m_job.provenance ? m_job.provenance(frame, name) : stills::StillText{};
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
        m_report.FrameDone(still.frame, still.rows.data(), StillResult::NotWritten);
        m_encoders->PopOldest();
        return false;
    }
    ++m_outcome.written;
    const bool recorded = Record(still.frame, still.name, still.encoded.size(), still.marks, false);
    m_report.FrameDone(still.frame, still.rows.data(), StillResult::Written);
    m_encoders->PopOldest();
    return recorded;
}

bool BatchRun::Record(uint32_t frame, const std::string& name, uint64_t bytes, const pixels::PictureMarks& marks,
                      bool kept)
{
    if (!m_job.completed || m_job.completed({frame, name, bytes, marks, kept}))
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

BatchOutcome BatchRun::Run()
{
    if (m_job.first > m_job.last || m_job.step == 0)
        return m_outcome;
    m_layout = m_job.frames->StillLayout();
    m_width = m_job.frames->StillWidth();
    m_height = m_job.frames->StillHeight();
    m_job.frames->ReadAhead(m_job.first, m_job.last, m_layout, m_job.step);
    // Stills that go to the file as their rows are written right away, from the frame source's
    // rows; the others are encoded on threads of their own while the next frames are fetched.
    if (!WrittenAsRows(m_job.still)) {
        const unsigned threads = m_job.encodingThreads ? m_job.encodingThreads : StillEncoders::DefaultThreads();
        m_encoders = std::make_unique<StillEncoders>(threads, 2 * size_t{threads}, m_width, m_height, m_layout,
                                                     m_job.still);
    }

    PendingEnd pending;
    for (uint64_t frame = m_job.first; frame <= m_job.last; frame += m_job.step) {
        const auto i = static_cast<uint32_t>(frame);
        if (!m_report.Continue(i)) {
            pending.end = BatchEnd::Stopped;
            break;
        }
        m_outcome.lastFrame = i;
        m_outcome.lastRgb = m_job.frames->GetStill(i);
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
                return m_outcome;
            ++m_outcome.kept;
            const bool recorded = Record(i, *name, stills::FileSize(name->c_str()), m_job.frames->Marks(), true);
            m_report.FrameDone(i, m_outcome.lastRgb, StillResult::Kept);
            if (!recorded)
                return m_outcome;
            continue;
        }
        if (m_encoders) {
            if (m_encoders->Full() && !FinishOldest())
                return m_outcome;
            const stills::StillText text = TextOf(i, *name);
            m_encoders->Submit(i, *name, m_outcome.lastRgb, m_job.frames->Marks(), &text);
            continue;
        }
        errno = 0;
        if (!WriteStillRows(*name, m_width, m_height, m_outcome.lastRgb, m_layout, m_job.still)) {
            m_outcome.end = BatchEnd::WriteFailed;
            m_report.WriteFailed(i, *name, errno);
            m_report.FrameDone(i, m_outcome.lastRgb, StillResult::NotWritten);
            return m_outcome;
        }
        ++m_outcome.written;
        const bool recorded = !m_job.completed ||
                              Record(i, *name, stills::FileSize(name->c_str()), m_job.frames->Marks(), false);
        m_report.FrameDone(i, m_outcome.lastRgb, StillResult::Written);
        if (!recorded)
            return m_outcome;
    }
    // The stills in hand are finished (a stop or a failure ends the run after them).
    if (!FinishAll())
        return m_outcome;
    m_outcome.end = pending.end;
    if (pending.end == BatchEnd::FetchFailed)
        m_report.FetchFailed(pending.frame, pending.detail);
    else if (pending.end == BatchEnd::RateRefused)
        m_report.RateRefused(pending.frame);
    return m_outcome;
}

}  // namespace

BatchOutcome RunBatch(const BatchJob& job, BatchReport& report)
{
    return BatchRun(job, report).Run();
}
