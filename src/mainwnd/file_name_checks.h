// The extension tests of the file dialogs' names.
#pragma once

#include <QString>

#include "media/file_kinds.h"

#include <string>

// True when the `length` characters of `name` from `at` are those of `ext` (lower-case ASCII),
// with the letters A to Z folded to lower case and nothing else folded.
inline bool FoldedEquals(const QString& name, qsizetype at, const char* ext, qsizetype length)
{
    for (qsizetype k = 0; k < length; ++k) {
        char16_t c = name[at + k].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ext[k]))
            return false;
    }
    return true;
}

// True when the three characters after the '.' at `dot` in `name` are `ext` (three lower-case
// letters), A to Z folded. Characters after those three are not looked at; a name that ends
// sooner fails.
inline bool ExtensionIs(const QString& name, qsizetype dot, const char (&ext)[4])
{
    return dot >= 0 && name.size() - dot - 1 >= 3 && FoldedEquals(name, dot + 1, ext, 3);
}

// True when the whole part of `name` after the '.' at `dot` is `ext` (lower-case ASCII), A to Z
// folded.
inline bool ExtensionIsExactly(const QString& name, qsizetype dot, const char* ext)
{
    const auto length = static_cast<qsizetype>(std::char_traits<char>::length(ext));
    return dot >= 0 && name.size() - dot - 1 == length && FoldedEquals(name, dot + 1, ext, length);
}

// The names Open AVI takes: an AVI file's (the three characters after the last '.' are "avi",
// as ever: "clip.avix" passes), or one ending in the extension of another kind of video read
// (the extensions the registry of kinds lists), in any case.
inline bool IsVideoFileName(const QString& name, qsizetype dot)
{
    if (ExtensionIs(name, dot, "avi"))
        return true;
    for (const std::string_view ext : media::VideoExtensions())
        if (ExtensionIsExactly(name, dot, std::string(ext).c_str()))
            return true;
    return false;
}

// The refusal of a name of no kind read: 'Please select a file with "avi", "mp4", ... or "dif"
// extension.'
inline std::string VideoExtensionMessage()
{
    const auto extensions = media::VideoExtensions();
    std::string text = "Please select a file with ";
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            text += i + 1 == extensions.size() ? " or " : ", ";
        text += "\"" + std::string(extensions[i]) + "\"";
    }
    return text + " extension.";
}

// The Open dialog's filter: every kind read first, then each kind alone.
inline QString VideoFileFilter()
{
    const auto patterns = [](std::span<const std::string_view> extensions) {
        QString list;
        for (const std::string_view ext : extensions)
            list += (list.isEmpty() ? "*." : " *.") + QString::fromLatin1(ext.data(), static_cast<qsizetype>(ext.size()));
        return list;
    };
    QString filter = "Video files (" + patterns(media::VideoExtensions()) + ")";
    for (const media::FileKind& kind : media::VideoFileKinds())
        filter += ";;" + QString::fromLatin1(kind.name.data(), static_cast<qsizetype>(kind.name.size())) +
                  " Files (" + patterns(kind.extensions) + ")";
    return filter;
}
