// The stages the frame source runs on decoded pictures (AVFrames) before colour, in order. Each
// wraps the fetch below it (the engine's pictures, or the stage before), so a stage that needs
// a frame's neighbours fetches them through the same chain, in a batch's read-ahead as in the
// window's fetches. A new stage joins by one entry in the list (picture_stages.cpp).
// Resampling and turning are not stages: they stay in colour's one conversion.
#pragma once

#include "media/decode/picture_fetch.h"
#include "media/picture_options.h"

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <memory>
#include <span>

namespace media {

// What a stage may need to know of the stream.
struct StageContext {
    AVCodecID codec = AV_CODEC_ID_NONE;
};

struct PictureStage {
    const char* name;
    // Whether `options` ask for the stage.
    bool (*wanted)(const PictureOptions& options);
    // The stage over `below`.
    std::unique_ptr<decode::PictureFetch> (*make)(const PictureOptions& options, const StageContext& context,
                                                  std::unique_ptr<decode::PictureFetch> below);
};

std::span<const PictureStage> PictureStages();

// Makes, for each thread that asks, the fetch through every stage `options` ask for; empty when
// they ask for none (the engine's own pictures).
decode::PictureFetchMaker StageFetchMaker(const PictureOptions& options, const StageContext& context);

}  // namespace media
