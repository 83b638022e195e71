#include "convert/frame_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

namespace {

constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max();

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

enum class Number { Ok, NotDigits, TooLarge };

// A plain decimal of digits only that fits a frame number.
Number ReadNumber(const std::string& text, uint32_t& value)
{
    if (text.empty())
        return Number::NotDigits;
    uint64_t v = 0;
    bool tooLarge = false;  // read on: a later letter makes it no number at all
    for (const char c : text) {
        if (c < '0' || c > '9')
            return Number::NotDigits;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > kLargest) {
            tooLarge = true;
            v = kLargest;
        }
    }
    if (tooLarge)
        return Number::TooLarge;
    value = static_cast<uint32_t>(v);
    return Number::Ok;
}

// What is wrong with item `text` of a list of `kind` ("is not a time ..."), "" when it is one
// (read into `item`).
std::string ItemFault(ListKind kind, const std::string& text, ListItem& item)
{
    item.text = text;
    if (kind == ListKind::Times) {
        const std::optional<TimeValue> time = ParseTime(text);
        if (!time)
            return "is not a time (seconds such as 12.5, or HH:MM:SS[.fff])";
        item.time = *time;
        return "";
    }
    const size_t dash = text.find('-');
    const std::string first = Trimmed(text.substr(0, dash));
    const std::string last = dash == std::string::npos ? first : Trimmed(text.substr(dash + 1));
    const Number a = ReadNumber(first, item.first);
    const Number b = ReadNumber(last, item.last);
    if (a == Number::NotDigits || b == Number::NotDigits)
        return "is not a frame number or a range N-M";
    if (a == Number::TooLarge || b == Number::TooLarge)
        return "is too large for a frame number (at most " + std::to_string(kLargest) + ")";
    if (item.first > item.last)
        return "is a range that runs backwards";
    return "";
}

const char* Things(ListKind kind) { return kind == ListKind::Times ? "times" : "frame numbers"; }

// Where an item was written, for a message: " (line 3 of the list file 'F')", or nothing for an
// item on the command line.
std::string Where(const FrameList& list, const ListItem& item)
{
    if (item.line == 0)
        return "";
    return " (line " + std::to_string(item.line) + " of the list file '" + list.file + "')";
}

// The first frame of the range and what set it, or the last: "the first frame of the range, 20
// (--start 20)".
std::string Bound(const char* which, uint32_t frame, const std::string& by)
{
    return std::string("the ") + which + " frame of the range, " + std::to_string(frame) +
           (by.empty() ? "" : " (" + by + ")");
}

}  // namespace

std::string ParseList(ListKind kind, const std::string& text, FrameList& list)
{
    list = FrameList{kind, "", list.option, {}};
    if (!text.empty() && text[0] == '@') {
        list.file = text.substr(1);
        return list.file.empty() ? "names no list file after '@'" : "";
    }
    for (size_t begin = 0;;) {
        const size_t comma = text.find(',', begin);
        const std::string piece = Trimmed(text.substr(begin, comma == std::string::npos ? comma : comma - begin));
        if (piece.empty())
            return "holds an empty item";
        ListItem item;
        if (const std::string fault = ItemFault(kind, piece, item); !fault.empty())
            return "holds '" + piece + "', which " + fault;
        list.items.push_back(std::move(item));
        if (comma == std::string::npos)
            return "";
        begin = comma + 1;
    }
}

bool ReadListFile(FrameList& list, std::string& error)
{
    const std::string named = "the list file '" + list.file + "'";
    const auto reason = [&](int code) {
        error = "cannot read " + named + ": " + std::generic_category().message(code);
        return false;
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(list.file.c_str(), "rb"), &std::fclose);
    if (!file)
        return reason(errno);
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    if (std::ferror(file.get()))
        return reason(errno ? errno : EIO);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);

    list.items.clear();
    size_t number = 0;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = Trimmed(line);
        if (line.empty())
            continue;
        ListItem item;
        std::string fault = line.find(',') != std::string::npos ? "is more than one item (one a line)"
                                                                  : ItemFault(list.kind, line, item);
        if (!fault.empty()) {
            error = "line " + std::to_string(number) + " of " + named + ": '" + line + "' " + fault;
            return false;
        }
        item.line = number;
        list.items.push_back(std::move(item));
    }
    if (list.items.empty()) {
        error = named + " holds no " + Things(list.kind);
        return false;
    }
    return true;
}

bool ResolveList(const FrameList& list, const FrameTimeline& timeline, const ListBounds& bounds,
                 std::vector<uint32_t>& frames, std::string& error)
{
    frames.clear();
    const uint32_t count = timeline.Frames();
    const std::string lastFrame = count == 0 ? "it has no frames" : "its last frame is " + std::to_string(count - 1);
    if (list.kind == ListKind::Times && !timeline.Timed()) {
        error = "the stream's frame rate cannot turn times into frames";
        return false;
    }
    for (const ListItem& item : list.items) {
        const std::string where = Where(list, item);
        uint32_t first = item.first, last = item.last;
        std::string named = first == last ? "frame " + std::to_string(first) : "frames " + item.text;
        if (list.kind == ListKind::Times) {
            const std::optional<uint32_t> shown = timeline.OnShowAt(item.time);
            if (!shown) {
                error = "time " + item.text + where + " lies past the end of the stream (" + lastFrame + ")";
                return false;
            }
            first = last = *shown;
            named = "time " + item.text + where + " shows frame " + std::to_string(*shown) + ",";
        } else {
            if (last >= count) {
                error = named + where + (first == last ? " lies" : " reach") + " past the end of the stream (" +
                        lastFrame + ")";
                return false;
            }
            named += where;
        }
        if (first < bounds.first) {
            error = named + (list.kind == ListKind::Times ? "" : first == last ? " lies" : " begin") + " before " +
                    Bound("first", bounds.first, bounds.firstBy);
            return false;
        }
        if (last > bounds.last) {
            error = named + (list.kind == ListKind::Times ? "" : first == last ? " lies" : " reach") + " past " +
                    Bound("last", bounds.last, bounds.lastBy);
            return false;
        }
        for (uint64_t frame = first; frame <= last; ++frame)
            frames.push_back(static_cast<uint32_t>(frame));
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return true;
}
