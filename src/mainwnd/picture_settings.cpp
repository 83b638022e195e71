#include "mainwnd/picture_settings.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "platform/profile/profile.h"

namespace {

const QString kSection = QStringLiteral("Picture");

int Read(const char* entry, int defaultValue, int least, int most)
{
    const int value = platform::GetProfileInt(kSection, QString::fromLatin1(entry), defaultValue);
    return value < least || value > most ? defaultValue : value;
}

// Whether anything is stored under the entry, a number or not.
bool Stored(const char* entry)
{
    const QString name = QString::fromLatin1(entry);
    return platform::GetProfileInt(kSection, name, INT_MIN) != INT_MIN ||
           !platform::GetProfileString(kSection, name, QString()).isEmpty();
}

}  // namespace

PictureSettings LoadPictureSettings()
{
    PictureSettings s;
    media::PictureOptions& o = s.options;
    o.deinterlace = static_cast<media::Deinterlace>(Read("Deinterlace", 0, 0, 2));
    o.fieldOrder = static_cast<media::FieldOrder>(Read("FieldOrder", 0, 0, 2));
    o.squarePixels = Read("SquarePixels", 0, 0, 1) == 1;
    o.sarNum = Read("AspectNum", 0, 0, 65535);
    o.sarDen = Read("AspectDen", 0, 0, 65535);
    if (!media::ValidSampleAspect(o.sarNum, o.sarDen))
        o.sarNum = o.sarDen = 0;
    o.depth = Read("Depth", 8, 8, 16) == 16 ? 16 : 8;
    o.hdr = static_cast<media::HdrMode>(Read("Hdr", 0, 0, 2));
    // N, kept whatever the choice (FramesN; settings of earlier versions kept only the step,
    // Every); the choice by its number (WhichFrames), or for settings of earlier versions every
    // Nth frame where that step was above 1.
    s.frames.n = static_cast<uint32_t>(Stored("FramesN") ? Read("FramesN", 1, 1, INT32_MAX) : Read("Every", 1, 1, INT32_MAX));
    if (!Stored("Frames"))
        s.frames.which = s.frames.n > 1 ? WhichFrames::EveryNth : WhichFrames::Every;
    else
        s.frames.which = static_cast<WhichFrames>(Read("Frames", 0, 0, kWhichFramesCount - 1));
    // The format by its name; a name no format has reads as the default.
    const QString format = platform::GetProfileString(kSection, QStringLiteral("StillFormat"), QString());
    if (const stills::StillFormat* named = stills::FormatNamed(format.toStdString()))
        s.still.format = named->id;
    s.still.quality = Read("JpegQuality", stills::kDefaultJpegQuality, 1, 100);
    s.still.provenance = Read("Provenance", 0, 0, 1) != 0;
    s.still.sourceTimecodeNames = Read("SourceTimecodeNames", 0, 0, 1) != 0;
    if (!stills::FormatOf(s.still.format).takes16Bit) {
        o.depth = 8;
        if (o.hdr == media::HdrMode::Keep)
            o.hdr = media::HdrMode::Sdr;
    }
    return s;
}

bool SavePictureSettings(const PictureSettings& s)
{
    const media::PictureOptions& o = s.options;
    bool ok = platform::WriteProfileInt(kSection, QStringLiteral("Deinterlace"), static_cast<int>(o.deinterlace));
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("FieldOrder"), static_cast<int>(o.fieldOrder));
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("SquarePixels"), o.squarePixels ? 1 : 0);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("AspectNum"), o.sarNum);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("AspectDen"), o.sarDen);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("Depth"), o.depth);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("Hdr"), static_cast<int>(o.hdr));
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("Frames"), static_cast<int>(s.frames.which));
    // Every is the step an earlier version of the program reads: N only where every Nth frame
    // is chosen, so that such a version never takes N of another choice for a step.
    const int n = static_cast<int>(std::clamp<uint32_t>(s.frames.n, 1, INT32_MAX));
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("FramesN"), n);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("Every"), s.frames.which == WhichFrames::EveryNth ? n : 1);
    const std::string_view format = stills::FormatOf(s.still.format).name;
    ok &= platform::WriteProfileString(kSection, QStringLiteral("StillFormat"),
                                       QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size())));
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("JpegQuality"), s.still.quality);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("Provenance"), s.still.provenance ? 1 : 0);
    ok &= platform::WriteProfileInt(kSection, QStringLiteral("SourceTimecodeNames"),
                                    s.still.sourceTimecodeNames ? 1 : 0);
    return ok;
}
