#include "media/file_kinds.h"

#include "media/avi/avi_video.h"
#include "media/dv/dv_video.h"
#include "media/lavf/lavf_video.h"
#include "media/ps/ps_video.h"
#include "media/ts/ts_video.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace media {

namespace {

constexpr std::string_view kAviExtensions[] = {"avi"};
constexpr std::string_view kAviMime[] = {"video/x-msvideo", "video/avi", "video/msvideo"};
// 3GPP and 3GPP2 files are ISO BMFF files (their ftyp brands 3gp*, 3g2*) that the mov demuxer
// reads as it reads an MP4.
constexpr std::string_view kMp4Extensions[] = {"mp4", "m4v", "mov", "3gp", "3g2"};
constexpr std::string_view kMp4Mime[] = {"video/mp4", "video/quicktime", "video/3gpp", "video/3gpp2"};
constexpr std::string_view kMatroskaExtensions[] = {"mkv", "webm"};
constexpr std::string_view kMatroskaMime[] = {"video/x-matroska", "video/webm"};
constexpr std::string_view kMxfExtensions[] = {"mxf"};
constexpr std::string_view kMxfMime[] = {"application/mxf"};
constexpr std::string_view kAsfExtensions[] = {"wmv", "asf"};
constexpr std::string_view kAsfMime[] = {"video/x-ms-wmv", "video/x-ms-asf"};
constexpr std::string_view kTransportExtensions[] = {"ts", "mts", "m2ts"};
constexpr std::string_view kTransportMime[] = {"video/mp2t"};
constexpr std::string_view kProgramExtensions[] = {"mpg", "mpeg", "vob", "mod", "tod"};
constexpr std::string_view kProgramMime[] = {"video/mpeg", "video/x-mpeg", "video/dvd"};
constexpr std::string_view kDvExtensions[] = {"dv", "dif"};
constexpr std::string_view kDvMime[] = {"video/x-dv", "video/dv"};

std::unique_ptr<OpenedVideo> OpenMp4(const std::string& path, const OpenControl& control, std::string& error)
{
    return lavf::OpenLavfVideo(path, lavf::Family::IsoMedia, control, error);
}

std::unique_ptr<OpenedVideo> OpenMatroska(const std::string& path, const OpenControl& control, std::string& error)
{
    return lavf::OpenLavfVideo(path, lavf::Family::Matroska, control, error);
}

std::unique_ptr<OpenedVideo> OpenMxf(const std::string& path, const OpenControl& control, std::string& error)
{
    return lavf::OpenLavfVideo(path, lavf::Family::Mxf, control, error);
}

std::unique_ptr<OpenedVideo> OpenAsf(const std::string& path, const OpenControl& control, std::string& error)
{
    return lavf::OpenLavfVideo(path, lavf::Family::Asf, control, error);
}

const FileKind kKinds[] = {
    {"AVI", kAviExtensions, kAviMime, avi::LooksLikeAvi, avi::OpenAviVideo},
    {"MP4/QuickTime", kMp4Extensions, kMp4Mime, lavf::LooksLikeIsoMedia, OpenMp4},
    {"Matroska/WebM", kMatroskaExtensions, kMatroskaMime, lavf::LooksLikeMatroska, OpenMatroska},
    {"MXF", kMxfExtensions, kMxfMime, lavf::LooksLikeMxf, OpenMxf},
    {"ASF/WMV", kAsfExtensions, kAsfMime, lavf::LooksLikeAsf, OpenAsf},
    {"MPEG-TS", kTransportExtensions, kTransportMime, ts::LooksLikeTransportStream, ts::OpenTransportStream},
    {"MPEG-PS", kProgramExtensions, kProgramMime, ps::LooksLikeProgramStream, ps::OpenProgramStream},
    // Last: raw DV has no magic number, only the first bytes of a frame.
    {"DV", kDvExtensions, kDvMime, dv::LooksLikeDv, dv::OpenDvVideo},
};

}  // namespace

std::span<const FileKind> VideoFileKinds() { return kKinds; }

const FileKind* KindOfContent(std::span<const uint8_t> head)
{
    for (const FileKind& kind : kKinds)
        if (kind.recognises(head))
            return &kind;
    return nullptr;
}

const FileKind* KindOfExtension(std::string_view extension)
{
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    for (const FileKind& kind : kKinds)
        if (std::find(kind.extensions.begin(), kind.extensions.end(), lower) != kind.extensions.end())
            return &kind;
    return nullptr;
}

std::string KindNamesText()
{
    std::string text;
    const size_t n = std::size(kKinds);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            text += i + 1 == n ? " and " : ", ";
        text += kKinds[i].name;
    }
    return text;
}

std::span<const std::string_view> VideoExtensions()
{
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> v;
        for (const FileKind& kind : kKinds)
            for (const std::string_view ext : kind.extensions)
                if (std::find(v.begin(), v.end(), ext) == v.end())
                    v.push_back(ext);
        return v;
    }();
    return all;
}

}  // namespace media
