// The extension test of the file dialogs' names.
#pragma once

#include <QString>

#include <string>

// True when the three characters after the '.' at `dot` in `name` are `ext` (three lower-case
// letters), with the letters A to Z folded to lower case and nothing else folded. Characters
// after those three are not looked at; a name that ends sooner fails.
inline bool ExtensionIs(const QString& name, qsizetype dot, const char (&ext)[4])
{
    if (dot < 0 || name.size() - dot - 1 < 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        char16_t c = name[dot + 1 + k].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ext[k]))
            return false;
    }
    return true;
}

// True when the part of `name` after the '.' at `dot` is `ext` (lower-case ASCII), whole, with
// the letters A to Z folded to lower case and nothing else folded.
inline bool ExtensionIsExactly(const QString& name, qsizetype dot, const char* ext)
{
    const qsizetype length = static_cast<qsizetype>(std::char_traits<char>::length(ext));
    if (dot < 0 || name.size() - dot - 1 != length)
        return false;
    for (qsizetype k = 0; k < length; ++k) {
        char16_t c = name[dot + 1 + k].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ext[k]))
            return false;
    }
    return true;
}

// The names Open AVI takes: an AVI file's (the three characters after the last '.' are "avi",
// as ever: "clip.avix" passes), or one ending in the extension of another kind of video read
// (mp4, m4v, mov, mkv, webm), in any case.
inline bool IsVideoFileName(const QString& name, qsizetype dot)
{
    if (ExtensionIs(name, dot, "avi"))
        return true;
    for (const char* ext : {"mp4", "m4v", "mov", "mkv", "webm"})
        if (ExtensionIsExactly(name, dot, ext))
            return true;
    return false;
}
