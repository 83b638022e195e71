#include "stills/name_pattern.h"

#include "stills/exact_seconds.h"

#include <algorithm>

namespace stills {

namespace {

constexpr std::string_view kFieldList = "{timecode}, {frame}, {frame:0N}, {time}, {source}, {source_timecode}";

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// The width N of "frame:0N" (N from 1 to 10, no further leading zero), or 0 when `name` is not
// of that form.
int FrameWidth(std::string_view name)
{
    constexpr std::string_view prefix = "frame:0";
    if (!name.starts_with(prefix))
        return 0;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9')
        return digits[0] - '0';
    return digits == "10" ? 10 : 0;
}

int DigitCount(uint32_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::string Padded(uint32_t value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

}  // namespace

std::optional<NamePattern> ParseNamePattern(std::string_view text, std::string& error)
{
    const std::string named = "the name pattern " + Quoted(text);
    if (text.empty()) {
        error = named + " is empty";
        return std::nullopt;
    }
    if (text.find('/') != std::string_view::npos) {
        error = named + " holds a '/': stills go into the output folder";
        return std::nullopt;
    }

    NamePattern pattern;
    pattern.m_text = text;
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        if (open != at) {
            const size_t end = std::min(open, text.size());
            pattern.m_pieces.push_back({std::string(text.substr(at, end - at)), std::nullopt, 0});
            at = end;
            continue;
        }
        const size_t close = text.find('}', open);
        if (close == std::string_view::npos) {
            error = named + " has a '{' that is not closed";
            return std::nullopt;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        NamePattern::Piece piece;
        if (name == "timecode")
            piece.field = NameField::Timecode;
        else if (name == "frame")
            piece.field = NameField::Frame;
        else if ((piece.width = FrameWidth(name)) != 0)
            piece.field = NameField::Frame;
        else if (name == "time")
            piece.field = NameField::Time;
        else if (name == "source")
            piece.field = NameField::Source;
        else if (name == "source_timecode")
            piece.field = NameField::SourceTimecode;
        else {
            error = named + " has an unknown field " + Quoted(text.substr(open, close - open + 1)) + " (fields: " +
                    std::string(kFieldList) + ")";
            return std::nullopt;
        }
        pattern.m_pieces.push_back(std::move(piece));
        at = close + 1;
    }

    if (!pattern.Uses(NameField::Timecode) && !pattern.Uses(NameField::Frame) && !pattern.Uses(NameField::Time) &&
        !pattern.Uses(NameField::SourceTimecode)) {
        error = named + " cannot keep names apart: it needs {timecode}, {frame}, {time} or {source_timecode}";
        return std::nullopt;
    }
    return pattern;
}

NamePattern DefaultNamePattern()
{
    std::string unused;
    return *ParseNamePattern(kDefaultNamePattern, unused);
}

bool NamePattern::Uses(NameField field) const
{
    return std::any_of(m_pieces.begin(), m_pieces.end(), [field](const Piece& p) { return p.field == field; });
}

bool NamePattern::UsesOnlyTime() const
{
    return Uses(NameField::Time) && !Uses(NameField::Timecode) && !Uses(NameField::Frame);
}

bool NamePattern::NamesMayClash() const { return !Uses(NameField::Timecode) && !Uses(NameField::Frame); }

std::string NamePattern::Name(const StillNaming& facts) const
{
    std::string name;
    for (const Piece& piece : m_pieces) {
        if (!piece.field) {
            name += piece.literal;
            continue;
        }
        switch (*piece.field) {
        case NameField::Timecode:
            name += facts.timecode;
            break;
        case NameField::Frame:
            name += Padded(facts.frame, piece.width != 0 ? piece.width : DigitCount(facts.frameCount));
            break;
        case NameField::Time:
            // Three decimals: names stay apart for rates up to 1000 frames a second (see
            // UsesOnlyTime).
            name += RoundedSeconds(facts.timeNum, facts.timeDen, 3);
            break;
        case NameField::Source:
            name += facts.source;
            break;
        case NameField::SourceTimecode:
            name += facts.sourceTimecode;
            break;
        }
    }
    return name;
}

std::string SourceStem(std::string_view path)
{
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0)
        name = name.substr(0, dot);
    return std::string(name);
}

std::string StillPath(const std::string& directory, const NamePattern& pattern, const StillNaming& facts,
                      std::string_view extension)
{
    std::string path = directory;
    path += '/';
    path += pattern.Name(facts);
    path += '.';
    path += extension;
    return path;
}

}  // namespace stills
