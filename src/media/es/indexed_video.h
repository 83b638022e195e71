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

namespace media::es {

// Indexes the stream `makeWalker` walks over (of `codec`), then opens it. Null, with `error`
// set, when it has no picture to start at, no decoder takes it, or `control` cancels the pass.
std::unique_ptr<OpenedVideo> OpenIndexedVideo(const WalkerMaker& makeWalker, AVCodecID codec,
                                              const OpenControl& control, std::string& error);

}  // namespace media::es
