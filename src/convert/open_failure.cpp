#include "convert/open_failure.h"

namespace {

std::string WithDetail(std::string text, const std::string& detail)
{
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

}  // namespace

std::string CannotReadText(const std::string& path, const std::string& detail)
{
    return WithDetail("cannot read the video stream of '" + path + "'", detail);
}

std::string CannotOpenText(const std::string& path, const media::OpenFailure& failure)
{
    return failure.notVideo ? failure.detail : CannotReadText(path, failure.detail);
}

std::string CannotDecodeText(const std::string& path, const std::string& detail)
{
    return WithDetail("cannot decode the video stream of '" + path + "'", detail);
}

std::string NoFramesText(const std::string& path) { return "'" + path + "' has no frames"; }
