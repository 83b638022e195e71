#include "convert/still_origin.h"

#include "convert/still_namer.h"
#include "stills/still_provenance.h"

#ifndef STILLCUTTER_VERSION
#define STILLCUTTER_VERSION "unknown"
#endif

const char* ProgramVersion() { return STILLCUTTER_VERSION; }

std::string PictureOptionsWords(const media::PictureOptions& options)
{
    std::string words;
    const auto add = [&](const std::string& word) { words += (words.empty() ? "" : ", ") + word; };
    if (options.deinterlace != media::Deinterlace::Off) {
        add(options.deinterlace == media::Deinterlace::All ? "every frame deinterlaced" : "deinterlaced");
        if (options.fieldOrder != media::FieldOrder::Stream)
            add(options.fieldOrder == media::FieldOrder::Top ? "top field first" : "bottom field first");
    }
    if (options.squarePixels) {
        add("square pixels");
        if (options.sarNum > 0 && options.sarDen > 0)
            words += " (pixel aspect ratio " + std::to_string(options.sarNum) + ":" + std::to_string(options.sarDen) + ")";
    }
    if (options.depth == 16)
        add("16 bits a sample");
    if (options.keepOrientation)
        add("orientation as stored");
    return words;
}

stills::StillText StillOriginText(const StillNamer& namer, const std::string& source, uint32_t frame,
                                  const media::PictureOptions& options)
{
    stills::StillOrigin origin;
    origin.source = source;
    origin.frame = frame;
    if (const std::optional<FrameTime> time = namer.Time(frame)) {
        origin.timeNum = time->num;
        origin.timeDen = time->den;
    }
    origin.timecode = namer.Timecode(frame);
    origin.pictureOptions = PictureOptionsWords(options);
    origin.version = ProgramVersion();
    return stills::ProvenanceText(origin);
}
