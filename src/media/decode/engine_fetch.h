// The pictures of the frames as the engine decodes them: the fetch every chain of picture
// stages starts from, and the frame source's fetch when no stage is asked for.
#pragma once

#include "media/decode/picture_fetch.h"

namespace media::decode {

class EngineFetch final : public PictureFetch {
public:
    bool Fetch(FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
               const DecodeWatch* watch = nullptr) override;
};

}  // namespace media::decode
