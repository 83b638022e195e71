// Keyframes only: the pictures of the keyframes of a run, each decoded from its keyframe's
// packet alone (the packets between are never decoded), and kept only where the decoder
// confirms it as a keyframe: an intra picture that needs nothing before it. A picture stage
// that makes a frame from its neighbours too (deinterlacing) is given the frame instead, and
// fetches it and its neighbours as any fetch does; its keyframe is confirmed the same way.
#pragma once

#include "media/decode/frame_engine.h"
#include "media/decode/picture_fetch.h"

#include <memory>
#include <string>
#include <vector>

namespace media::decode {

// The error of a fetch whose picture the decoder does not confirm as a keyframe.
inline constexpr const char* kNotKeyframe = "the decoder does not take its picture for a keyframe";

// Whether the decoder says `picture` needs no picture before it: flagged a keyframe, and an
// intra picture (or of no type, as intra-only decoders leave theirs), not a repeat.
bool StandsAlone(const AVFrame& picture);

class KeyframeFetch final : public PictureFetch {
public:
    // The keyframes of the run in order (FrameEngine::PlaceKeyframes); `below` fetches a frame
    // through the stages that need its neighbours, or takes the pictures a container stores
    // (null: each keyframe's packet is decoded alone).
    KeyframeFetch(std::vector<KeyframePlace> places, std::unique_ptr<PictureFetch> below);

    // Frame `index`, one of the run's. False with `error` kNotKeyframe when the decoder does not
    // confirm its picture, else with the engine's reason when it cannot be made.
    bool Fetch(FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
               const DecodeWatch* watch = nullptr) override;
    uint32_t Reach() const override { return m_below ? m_below->Reach() : 0; }

private:
    std::vector<KeyframePlace> m_places;
    std::unique_ptr<PictureFetch> m_below;
};

}  // namespace media::decode
