#include "media/video_stream.h"

#include "media/file_kinds.h"
#include "media/lavf/stream_timing.h"
#include "media/picture_size_limit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace media {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's first bytes, or why there are none: "" when they were read.
std::string ReadHead(const std::string& path, std::vector<uint8_t>& head, bool& notVideo)
{
    const std::string quoted = "'" + path + "'";
    notVideo = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return quoted + (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno)));
    if (S_ISDIR(st.st_mode))
        return quoted + " is a folder, not a video file";
    if (!S_ISREG(st.st_mode))
        return quoted + " is not a file";
    if (st.st_size == 0)
        return quoted + " is empty";
    notVideo = false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::strerror(errno);
    head.resize(kSniffBytes);
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    if (std::ferror(file.get()))
        return std::strerror(errno ? errno : EIO);
    return {};
}

}  // namespace

VideoStream::VideoStream(std::unique_ptr<OpenedVideo> file, std::string_view kind)
    : m_file(std::move(file)), m_facts(m_file->Facts())
{
    m_facts.kind = kind;
    const VideoFacts& f = m_facts;
    if (f.variableRate && !f.presentationTimes.empty() && f.timeBase.Valid()) {
        const AVRational tick{static_cast<int>(f.timeBase.num), static_cast<int>(f.timeBase.den)};
        m_clocks = lavf::VariableRateClocks(f.presentationTimes, tick);
        m_ticks.reserve(f.presentationTimes.size());
        for (const int64_t t : f.presentationTimes)
            m_ticks.push_back(t - f.presentationTimes.front());
    }
}

VideoStream::~VideoStream() = default;

void VideoStream::TickLength(int& tickNum, int& tickDen) const
{
    const Fraction& tb = m_facts.timeBase;
    tickNum = m_ticks.empty() ? 0 : static_cast<int>(tb.num);
    tickDen = m_ticks.empty() ? 1 : static_cast<int>(tb.den);
}

std::unique_ptr<VideoStream> VideoStream::Open(const std::string& path, OpenFailure& failure,
                                               const OpenControl& control)
{
    failure = OpenFailure{};
    // Library failures (out of memory) end as a failed open, never as an exception.
    try {
        std::vector<uint8_t> head;
        if (std::string why = ReadHead(path, head, failure.notVideo); !why.empty()) {
            failure.detail = std::move(why);
            return nullptr;
        }
        const FileKind* kind = KindOfContent(head);
        if (!kind) {
            failure.notVideo = true;
            failure.detail = "'" + path + "' is not a kind of video file this program reads (it reads " +
                             KindNamesText() + " files)";
            return nullptr;
        }
        std::unique_ptr<OpenedVideo> file = kind->open(path, control, failure.detail);
        if (!file)
            return nullptr;
        const VideoFacts& f = file->Facts();
        if (!PictureFits(f.storedWidth, f.storedHeight, 3)) {
            failure.detail = TooLargeText(f.storedWidth, f.storedHeight);
            return nullptr;
        }
        return std::unique_ptr<VideoStream>(new VideoStream(std::move(file), kind->name));
    } catch (const std::exception& e) {
        failure.detail = e.what();
        return nullptr;
    }
}

std::unique_ptr<VideoStream> VideoStream::Open(const std::string& path, std::string* error)
{
    OpenFailure failure;
    auto stream = Open(path, failure);
    if (!stream && error)
        *error = failure.detail;
    return stream;
}

std::optional<SourceTimecode> VideoStream::SourceTimecodeOf(uint32_t frame) const
{
    if (TimecodePerFrame())
        return FrameTimecode(frame);
    if (m_facts.startTimecode && m_facts.timecodeFps > 0)
        return AddFrames(*m_facts.startTimecode, frame, m_facts.timecodeFps);
    return std::nullopt;
}

}  // namespace media
