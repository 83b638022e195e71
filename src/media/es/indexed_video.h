// A video stream opened by one pass over its file (picture_index.h): its facts, learnt from the
// table and from decoding its first pictures (the picture size, sample aspect ratio and colour
// the codec's headers give, the rate its time stamps keep), and packet sources over it.
#pragma once

#include "media/es/payload_walker.h"
#include "media/opened_video.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <memory>
#include <string>
#include <vector>

namespace media::es {

struct IndexedSource {
    // The file (its parts, read as one, for a DVD title set), whose identity keys the cache.
    std::vector<std::string> paths;
    // What is indexed, and how (the kind, the stream, the walk's rules): the rest of the key.
    std::string what;
    WalkerMaker makeWalker;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string stream;  // which stream of the file it is, for the facts (VideoFacts::stream)
};

// Opens the stream `source.makeWalker` walks over: from the per-user cache where it holds the
// file's index (unless `control` says not to use it), else by a pass over the file and the
// decoding of its first pictures, whose result the cache then keeps. Null, with `error` set,
// when it has no picture to start at, no decoder takes it, or `control` cancels the pass.
std::unique_ptr<OpenedVideo> OpenIndexedVideo(const IndexedSource& source, const OpenControl& control,
                                              std::string& error);

}  // namespace media::es
