// Picture options resolved for one stream: the still they make (size, layout, turns, HDR kept)
// and lines for the user about what they do to it (the aspect ratio taken, the field order, 8-bit
// levels scaled to 16 bits, HDR kept, the turn upright).
#pragma once

#include "media/hdr_facts.h"
#include "media/kept_hdr.h"
#include "media/picture_description.h"
#include "media/picture_options.h"
#include "media/video_facts.h"
#include "pixels/frame_layout.h"

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace media {

// What resolving needs to know of the stream.
struct StreamForPictures {
    uint32_t width = 0, height = 0;  // the stored pictures' size
    AVCodecID codec = AV_CODEC_ID_NONE;
    Fraction fileAspect;             // the sample aspect ratio the file states
    int turns = 0;                   // the display matrix's clockwise quarter turns
    // The first picture as decoded, asked for only when an option needs it.
    std::function<const PictureDescription&()> firstPicture;
    // Whether the first picture's pixels are levels of more than 8 bits (asked for 16-bit stills).
    std::function<bool()> firstPictureDeep;
    // What the stream states of its colour and its high dynamic range.
    ColourFacts colour;
    HdrFacts hdr;
};

struct ResolvedPicture {
    PictureOptions options;
    uint32_t stillWidth = 0, stillHeight = 0;
    pixels::FrameLayout layout = pixels::FrameLayout::Rgb;
    int turns = 0;
    // PQ and HLG pictures tone-mapped to SDR, PQ ones from this peak (cd/m²).
    bool hdrToSdr = false;
    double hdrPeak = 1000.0;
    // A PQ or HLG stream's HDR kept (HdrMode::Keep): the still is 16-bit whatever the depth
    // asked for, and described so.
    std::optional<KeptHdr> keptHdr;
    std::vector<std::string> notes;
};

// Resolves `wanted` for `stream` into `out`. False, with `error` set and `out` unchanged, when
// the stream cannot serve them (no aspect ratio for square pixels, a depth other than 8 or 16)
// or the still they make is larger than the program takes.
bool ResolvePicture(const PictureOptions& wanted, const StreamForPictures& stream, ResolvedPicture& out,
                    std::string& error);

}  // namespace media
