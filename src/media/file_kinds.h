// The one table of the kinds of video file the programs read. Everything that lists kinds
// derives from it: opening (the file's content decides its kind, never its name), the Open
// dialog's filter, the name check and its message, the command line's help, and, generated from
// it at build time, the archive script's pattern, the desktop entry's MIME types, the bash
// completion and the manual pages' lists. Adding a kind of file is one folder beside avi/,
// lavf/ and dv/ (its opening step) and one entry here.
#pragma once

#include "media/opened_video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace media {

struct FileKind {
    // What messages call it ("AVI", "MP4/QuickTime", "Matroska/WebM", "MXF", "MPEG-TS", "DV").
    std::string_view name;
    // File name extensions, lower case without the dot; the first is the kind's own.
    std::span<const std::string_view> extensions;
    std::span<const std::string_view> mimeTypes;
    // Whether a file beginning with `head` (up to kSniffBytes of it) is of this kind.
    bool (*recognises)(std::span<const uint8_t> head);
    // Opens the first video stream of a file of this kind. Null, with `error` set to the reader's
    // reason, when it cannot.
    std::unique_ptr<OpenedVideo> (*open)(const std::string& path, const OpenControl& control, std::string& error);
};

// How much of a file's beginning the kinds look at.
inline constexpr size_t kSniffBytes = 1024;

// Every kind, in the order they are tried and listed.
std::span<const FileKind> VideoFileKinds();

// The kind whose content `head` begins, or null.
const FileKind* KindOfContent(std::span<const uint8_t> head);
// The kind whose extension `extension` (without the dot, any case) is, or null.
const FileKind* KindOfExtension(std::string_view extension);

// The kinds' names for a sentence: "AVI, MP4/QuickTime, ... and DV".
std::string KindNamesText();
// Every extension of every kind, in the registry's order, lower case, each once.
std::span<const std::string_view> VideoExtensions();

}  // namespace media
