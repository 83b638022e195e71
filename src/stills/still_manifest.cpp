#include "stills/still_manifest.h"

#include "stills/write_whole.h"

#include "stills/exact_seconds.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace stills {

const char kManifestCsvHeader[] = "frame,file,time,keyframe,damage,bytes,reason,score\n";

namespace {

constexpr int kTimeDecimals = 6;

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* DamageText(StillDamage damage)
{
    switch (damage) {
    case StillDamage::Clean:
        return "clean";
    case StillDamage::Concealed:
        return "concealed";
    case StillDamage::Repeated:
        return "repeated";
    case StillDamage::Unknown:
        break;
    }
    return "";
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

// "0.400000" as a JSON number: "0.4"; "12.000000": "12".
std::string JsonSeconds(std::string decimals)
{
    const size_t last = decimals.find_last_not_of('0');
    decimals.erase(decimals[last] == '.' ? last : last + 1);
    return decimals;
}

std::string Reason(const std::string& path, int error)
{
    return "cannot write the manifest '" + path + "': " + std::generic_category().message(error);
}

}  // namespace

const char* ReasonText(StillReason reason)
{
    switch (reason) {
    case StillReason::Every:
        return "every";
    case StillReason::Listed:
        return "listed";
    case StillReason::Keyframe:
        return "keyframe";
    case StillReason::Scene:
        return "scene";
    case StillReason::Sharpest:
        return "sharpest";
    }
    return "";
}

std::optional<StillReason> ReasonOfText(std::string_view text)
{
    for (const StillReason r :
         {StillReason::Every, StillReason::Listed, StillReason::Keyframe, StillReason::Scene, StillReason::Sharpest})
        if (text == ReasonText(r))
            return r;
    return std::nullopt;
}

std::string ScoreText(const std::optional<double>& score)
{
    if (!score || !std::isfinite(*score))
        return "";
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, *score);
    return std::string(text, r.ptr);
}

ManifestFormat ManifestFormatOf(const std::string& path)
{
    constexpr std::string_view suffix = ".jsonl";
    if (path.size() < suffix.size())
        return ManifestFormat::Csv;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = path[path.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return ManifestFormat::Csv;
    }
    return ManifestFormat::JsonLines;
}

std::string ManifestLine(ManifestFormat format, const ManifestRow& row)
{
    const std::string file = FileName(row.file);
    const std::string time = RoundedSeconds(row.timeNum, row.timeDen, kTimeDecimals);
    const std::string damage = DamageText(row.damage);
    const std::string reason = ReasonText(row.reason);
    const std::string score = ScoreText(row.score);
    if (format == ManifestFormat::Csv) {
        return std::to_string(row.frame) + ',' + CsvField(file) + ',' + time + ',' + (!row.keyframe ? "" : *row.keyframe ? "yes" : "no") +
               ',' + damage + ',' + std::to_string(row.bytes) + ',' + reason + ',' + score + '\n';
    }
    return "{\"frame\":" + std::to_string(row.frame) + ",\"file\":" + JsonString(file) +
           ",\"time\":" + JsonSeconds(time) + ",\"keyframe\":" + (!row.keyframe ? "null" : *row.keyframe ? "true" : "false") +
           ",\"damage\":" + (damage.empty() ? "null" : '"' + damage + '"') +
           ",\"bytes\":" + std::to_string(row.bytes) + ",\"reason\":\"" + reason + "\",\"score\":" +
           (score.empty() ? "null" : score) + "}\n";
}

std::unique_ptr<StillManifest> StillManifest::Open(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason(path, errno);
        return nullptr;
    }
    auto manifest = std::make_unique<StillManifest>(Key{}, fd, path, ManifestFormatOf(path));
    if (manifest->m_format == ManifestFormat::Csv && !manifest->Write(kManifestCsvHeader, error))
        return nullptr;
    return manifest;
}

StillManifest::StillManifest(Key, int fd, std::string path, ManifestFormat format)
    : m_fd(fd), m_path(std::move(path)), m_format(format)
{
}

StillManifest::~StillManifest()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StillManifest::Append(const ManifestRow& row, std::string& error)
{
    return Write(ManifestLine(m_format, row), error);
}

bool StillManifest::Write(const std::string& text, std::string& error)
{
    if (m_fd < 0) {
        error = Reason(m_path, EBADF);
        return false;
    }
    if (!WriteWhole(m_fd, text.data(), text.size())) {
        const int saved = errno;
        // A row cut short by a full disk is taken off again, so the file keeps whole rows.
        // (Not every file can be cut: a device, a pipe; that failure changes nothing.)
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, static_cast<off_t>(m_size));
        error = Reason(m_path, saved);
        return false;
    }
    m_size += text.size();
    return true;
}

bool StillManifest::Close(std::string& error)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    // Linux releases the descriptor even when close reports an error, so it is not retried.
    if (::close(fd) != 0) {
        error = Reason(m_path, errno);
        return false;
    }
    return true;
}

}  // namespace stills
