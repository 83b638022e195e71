/*
 * Builds the Save dialog's filters and the missing-extension message from the still formats
 * registry, and maps a typed file name to the format it is written in. Filters are compared as
 * whole strings, so FormatOfFilter matches only text produced by StillFormatFilter.
 */
#include "mainwnd/still_save_names.h"

#include <QStringList>

#include <string_view>

namespace {

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool Lists(const stills::StillFormat& format, const QString& extension)
{
    // Case-insensitive, so a name ending in .TIFF matches a format that lists tiff.
    for (std::string_view e : format.extensions)
        if (extension.compare(Latin1(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

QString StillFormatFilter(const stills::StillFormat& format)
{
    QStringList patterns;
    for (std::string_view e : format.extensions)
        patterns << QStringLiteral("*.") + Latin1(e);
    return Latin1(format.title) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString StillFileFilters()
{
    QStringList filters;
    for (const stills::StillFormat& format : stills::StillFormats())
        filters << StillFormatFilter(format);
    return filters.join(QStringLiteral(";;"));
}

const stills::StillFormat* FormatOfFilter(const QString& filter)
{
    for (const stills::StillFormat& format : stills::StillFormats())
        if (StillFormatFilter(format) == filter)
            return &format;
    return nullptr;
}

QString StillExtensionMessage()
{
    QStringList extensions;
    for (const stills::StillFormat& format : stills::StillFormats())
        for (std::string_view e : format.extensions)
            if (!extensions.contains(Latin1(e)))
                extensions << Latin1(e);
    QString text = QStringLiteral("Please specify a file with ");
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        // For extensions a, b, c: i = 1 adds ", " and i = 2, the last, adds " or ", giving "a",
        // "b" or "c".
        if (i > 0)
            text += i + 1 == extensions.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        text += QLatin1Char('"') + extensions[i] + QLatin1Char('"');
    }
    return text + QStringLiteral(" extension.");
}

std::optional<StillSaveName> ResolveStillSaveName(const QString& typed, stills::StillFormatId chosen,
                                                  stills::StillFormatId preferred)
{
    // Only the last dot counts, so "a.b.tif" has the extension tif; the text after the dot may be
    // empty.
    const qsizetype dot = typed.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        const stills::StillFormat& format = stills::FormatOf(chosen);
        return StillSaveName{typed + QLatin1Char('.') + Latin1(format.Extension()), chosen, true};
    }
    const QString extension = typed.mid(dot + 1);
    // chosen is tried before preferred, so the dialog's filter wins when both formats list the
    // extension.
    for (const stills::StillFormatId wanted : {chosen, preferred})
        if (Lists(stills::FormatOf(wanted), extension))
            return StillSaveName{typed, wanted, false};
    for (const stills::StillFormat& format : stills::StillFormats())
        if (Lists(format, extension))
            return StillSaveName{typed, format.id, false};
    return std::nullopt;
}
