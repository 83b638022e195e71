#include "mainwnd/file_opener.h"

#include <exception>
#include <system_error>
#include <utility>

struct FileOpener::Job {
    std::string path;
    media::HdrMode hdr = media::HdrMode::Sdr;
    PassObserver passObserver;
    std::atomic<bool> cancel{false};
    bool ended = false;  // the thread has done its work (guarded by the opener's mutex)
};

FileOpener::FileOpener(std::function<void()> wake) : m_wake(std::move(wake)) {}

FileOpener::~FileOpener()
{
    std::vector<std::pair<std::shared_ptr<Job>, std::thread>> threads;
    {
        std::lock_guard lock(m_mutex);
        m_current.reset();
        for (auto& [job, thread] : m_threads)
            job->cancel = true;
        threads.swap(m_threads);
    }
    for (auto& [job, thread] : threads)
        thread.join();
}

void FileOpener::Start(const std::string& path, media::HdrMode hdr)
{
    JoinEnded();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->hdr = hdr;
    job->passObserver = m_passObserver;
    std::optional<OpenedFile> stale;  // dropped once the mutex is let go of
    {
        std::lock_guard lock(m_mutex);
        if (m_current)
            m_current->cancel = true;
        stale.swap(m_result);
        m_progress.reset();
        m_current = job;
    }
    try {
        std::thread thread([this, job] { Run(job); });
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(job, std::move(thread));
    } catch (const std::system_error& e) {
        OpenedFile failed;
        failed.path = path;
        failed.failure.detail = e.what();
        Finish(job, std::move(failed));
    }
}

void FileOpener::Cancel()
{
    std::optional<OpenedFile> stale;
    std::lock_guard lock(m_mutex);
    if (m_current)
        m_current->cancel = true;
    m_current.reset();
    stale.swap(m_result);
    m_progress.reset();
}

bool FileOpener::UnderWay() const
{
    std::lock_guard lock(m_mutex);
    return m_current || m_result;
}

bool FileOpener::Running()
{
    JoinEnded();
    std::lock_guard lock(m_mutex);
    return !m_threads.empty();
}

OpenerMail FileOpener::Take()
{
    std::lock_guard lock(m_mutex);
    OpenerMail mail;
    mail.progress.swap(m_progress);
    mail.result.swap(m_result);
    m_wakeSent = false;
    return mail;
}

void FileOpener::Run(const std::shared_ptr<Job>& job)
{
    OpenedFile made;
    made.path = job->path;
    media::OpenControl control;
    control.cancel = &job->cancel;
    control.progress = [this, &job](int64_t done, int64_t total) { Posted(job, done, total); };
    // Whatever goes wrong ends as a failed open, never as the end of the program.
    try {
        made.stream = media::VideoStream::Open(job->path, made.failure, control);
        // A stream without frames is not opened further: the window refuses it.
        if (made.stream && made.stream->Length() > 0 && !job->cancel) {
            made.batch =
                media::FrameSource::Open(*made.stream, &made.decoderError, media::FrameSourceUse::Batches, job->hdr);
            // Refused as the choice asks but not as stored: the choice is what cannot be served,
            // and the window says so when it applies it.
            std::string storedError;
            if (!made.batch && job->hdr != media::HdrMode::AsStored && !job->cancel)
                made.batch = media::FrameSource::Open(*made.stream, &storedError, media::FrameSourceUse::Batches,
                                                      media::HdrMode::AsStored);
        }
    } catch (const std::exception& e) {
        (made.stream ? made.decoderError : made.failure.detail) = e.what();
    } catch (...) {
        (made.stream ? made.decoderError : made.failure.detail) = "unknown error";
    }
    Finish(job, std::move(made));
}

void FileOpener::Posted(const std::shared_ptr<Job>& job, int64_t done, int64_t total)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (job != m_current)
            return;  // cancelled: nobody waits for its progress
        m_progress = OpenProgress{done, total};
        wake = NeedsWake();
    }
    if (wake)
        m_wake();
    if (job->passObserver)
        job->passObserver(job->path, done, total, job->cancel);
}

void FileOpener::Finish(const std::shared_ptr<Job>& job, OpenedFile made)
{
    bool kept = false, wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (job == m_current) {
            m_current.reset();
            m_progress.reset();
            m_result = std::move(made);
            kept = true;
            wake = NeedsWake();
        }
    }
    // What a cancelled open made goes here, on its own thread, before the thread counts as
    // ended: joining it then never waits for a file to close.
    if (!kept)
        made = OpenedFile{};
    if (wake)
        m_wake();
    std::lock_guard lock(m_mutex);
    job->ended = true;
}

bool FileOpener::NeedsWake()
{
    if (m_wakeSent)
        return false;
    m_wakeSent = true;
    return true;
}

void FileOpener::JoinEnded()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->first->ended) {
                ended.push_back(std::move(it->second));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& thread : ended)
        thread.join();
}
