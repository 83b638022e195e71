// Frames deinterlaced from their neighbours: frame i is made by the deinterlacer from the
// pictures of frames i-1, i and i+1 of the straight decode (the first and last frame with the
// one neighbour they have), whatever order frames are fetched in, so that a still is the same
// bytes alone, after a jump, in a batch or every Nth. The last three pictures are kept, so a
// run in order decodes each frame once.
#pragma once

#include "media/decode/picture_fetch.h"
#include "media/picture/deinterlacer.h"

#include <array>
#include <memory>
#include <string>

namespace media {

class DeinterlacedFetch final : public decode::PictureFetch {
public:
    // Deinterlaces the pictures that `below` fetches (the engine's, or an earlier stage's).
    DeinterlacedFetch(const picture::DeinterlaceSettings& settings, std::unique_ptr<decode::PictureFetch> below)
        : m_below(std::move(below)), m_deinterlacer(settings)
    {
    }

    bool Fetch(decode::FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
               const decode::DecodeWatch* watch = nullptr) override;
    // Frames i-1 and i+1.
    uint32_t Reach() const override { return 1 + m_below->Reach(); }

private:
    struct Kept {
        int64_t index = -1;
        FramePtr picture;   // null: the frame could not be decoded...
        std::string error;  // ...for this reason
    };
    // Frame `index`'s picture, kept or fetched (null when it cannot be decoded; `error` then
    // says why).
    const AVFrame* Picture(decode::FrameEngine& engine, uint32_t index, std::string& error,
                           const decode::DecodeWatch* watch);

    std::unique_ptr<decode::PictureFetch> m_below;
    picture::Deinterlacer m_deinterlacer;
    std::array<Kept, 3> m_kept;  // the frames of the last fetch
    std::array<Kept, 3> m_next;  // those of this one, as they come
};

}  // namespace media
