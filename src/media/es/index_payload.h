// An indexed stream as bytes, for the per-user cache of index passes: the table of pictures and
// what the opening learnt by decoding the first of them, so that a file opened again needs
// neither the pass nor the decoding.
#pragma once

#include "media/es/picture_index.h"
#include "media/video_facts.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace media::es {

struct OpenedIndex {
    PictureIndex index;
    VideoFacts facts;  // the fields an indexed stream's opening fills
};

std::vector<uint8_t> EncodeIndex(const OpenedIndex& opened);
// Nothing when `bytes` are not a whole, well-formed encoding of this version.
std::optional<OpenedIndex> DecodeIndex(const std::vector<uint8_t>& bytes);

}  // namespace media::es
