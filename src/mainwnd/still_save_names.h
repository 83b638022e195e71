// Save Just This Frame's names and file dialog filters, from the still formats' registry: one
// filter a format, and the format a typed name is written in.
//
// A name without an extension (no '.') gets the extension of the format whose filter was
// chosen. A name whose extension (after its last '.', any case) is a format's is written in
// that format; where formats share the extension (the two TIFFs share .tif and .tiff), the
// chosen filter's format is taken when it is one of them, else the Picture Options' format
// when it is, else the first of them in the registry. Any other extension is refused.
#pragma once

#include <QString>

#include <optional>

#include "stills/still_format.h"

// "TIFF (*.tif *.tiff)": the file dialog's filter of one format.
QString StillFormatFilter(const stills::StillFormat& format);
// Every format's filter in registry order, apart by ";;".
QString StillFileFilters();
// The format whose filter is `filter`, or null.
const stills::StillFormat* FormatOfFilter(const QString& filter);

// 'Please specify a file with "tif", "tiff", "png", "jpg" or "jpeg" extension.': every
// extension of the registry, once each, in its order.
QString StillExtensionMessage();

struct StillSaveName {
    QString name;                 // as typed, with the extension when one was added
    stills::StillFormatId format;
    bool extensionAdded = false;  // the name had none and was given the format's
};

// The name `typed` (without folder) is written under and its format, with `chosen` the format
// of the filter chosen in the dialog and `preferred` the Picture Options' format; nothing when
// its extension is no format's.
std::optional<StillSaveName> ResolveStillSaveName(const QString& typed, stills::StillFormatId chosen,
                                                  stills::StillFormatId preferred);
