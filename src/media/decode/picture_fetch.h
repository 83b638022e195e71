// Where the read-ahead gets a frame's picture: the engine's decoded picture of that frame by
// default; a stage that makes a frame from its neighbours too (deinterlacing) fetches them
// itself. Handed in from above, like the conversion, so that decoding knows no such stage.
#pragma once

#include "media/decode/frame_engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media::decode {

class PictureFetch {
public:
    virtual ~PictureFetch() = default;
    // Frame `index`'s picture into `picture` (a reference of its own), fetched from `engine`,
    // its fetch watched by `watch` when one is given. False with `error` set when it cannot be
    // made (the engine's reason, kAbandoned when the watch abandoned it).
    virtual bool Fetch(FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
                       const DecodeWatch* watch = nullptr) = 0;
    // How many frames on either side of the one asked for a fetch decodes too (0: none).
    virtual uint32_t Reach() const { return 0; }
};

// Makes a fetch for one thread (each keeps its own state); empty: the engine's pictures.
using PictureFetchMaker = std::function<std::unique_ptr<PictureFetch>()>;

}  // namespace media::decode
