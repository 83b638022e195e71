// What turns a decoded picture into pixels for the read-ahead: handed in from above (the frame
// source wires the colour converter in), so that decoding knows nothing of colour.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"

#include <functional>
#include <memory>
#include <string>

namespace media::decode {

class PictureConversion {
public:
    virtual ~PictureConversion() = default;
    // Converts `picture` into `out`, in `out`'s layout. False, with `error` set, when it
    // cannot. May throw what memory allocation throws.
    virtual bool Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error) = 0;
};

// Makes a conversion for one thread (each keeps its own state).
using ConversionMaker = std::function<std::unique_ptr<PictureConversion>()>;

}  // namespace media::decode
