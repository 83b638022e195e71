#include "media/ffmpeg/ffmpeg_util.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace media {

namespace {

thread_local std::string t_lastMessage;

// The newest error of any decoder, whichever thread logged it: FFmpeg's frame threads decode
// on threads of their own.
std::mutex g_decoderMutex;
std::string g_decoderMessage;

void LogCallback(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    // av_log_format_line2 keeps the "[avi @ 0x...]" context prefix that names the component.
    if (av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix) < 0)
        return;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const AVClass* cls = avcl ? *static_cast<const AVClass* const*>(avcl) : nullptr;
    // (A codec context says whether it decodes or encodes through get_category.)
    if (cls && (cls->get_category ? cls->get_category(avcl) : cls->category) == AV_CLASS_CATEGORY_DECODER) {
        std::lock_guard lock(g_decoderMutex);
        g_decoderMessage = text;
    }
    t_lastMessage = std::move(text);
}

}  // namespace

void CaptureLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(LogCallback);
    });
}

std::string LastLibraryMessage() { return t_lastMessage; }

std::string LastDecoderMessage()
{
    std::lock_guard lock(g_decoderMutex);
    return g_decoderMessage;
}

std::string DescribeError(const std::string& what, int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    std::string text = what + ": " + buf;
    if (!t_lastMessage.empty())
        text += " (" + t_lastMessage + ")";
    return text;
}

FramePtr RefFrame(const AVFrame* src)
{
    if (!src)
        return nullptr;
    FramePtr copy(av_frame_alloc());
    if (!copy || av_frame_ref(copy.get(), src) < 0)
        return nullptr;
    return copy;
}

namespace {
// Only its address matters.
char g_repeatedMark;
}  // namespace

FramePtr RepeatFrame(const AVFrame* src)
{
    FramePtr repeat = RefFrame(src);
    if (repeat)
        repeat->opaque = &g_repeatedMark;
    return repeat;
}

bool IsRepeatedFrame(const AVFrame& frame) { return frame.opaque == &g_repeatedMark; }

}  // namespace media
