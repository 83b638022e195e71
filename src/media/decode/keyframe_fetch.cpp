/*
 * Fetches keyframe pictures only. Each requested frame is looked up among the run's keyframe
 * places, then fetched through the lower fetch when there is one, or else decoded from its chunk
 * by the engine's keyframe run. The result is rejected unless the decoder confirms the picture
 * stands alone.
 */
#include "media/decode/keyframe_fetch.h"

#include <algorithm>

namespace media::decode {

bool StandsAlone(const AVFrame& picture)
{
    return picture.key_frame != 0 && !IsRepeatedFrame(picture) &&
           (picture.pict_type == AV_PICTURE_TYPE_I || picture.pict_type == AV_PICTURE_TYPE_NONE);
}

KeyframeFetch::KeyframeFetch(std::vector<KeyframePlace> places, std::unique_ptr<PictureFetch> below)
    : m_places(std::move(places)), m_below(std::move(below))
{
}

bool KeyframeFetch::Fetch(FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
                          const DecodeWatch* watch)
{
    // lower_bound needs m_places sorted ascending by frame.
    const auto place = std::lower_bound(m_places.begin(), m_places.end(), index,
                                        [](const KeyframePlace& p, uint32_t frame) { return p.frame < frame; });
    if (place == m_places.end() || place->frame != index) {
        error = "frame " + std::to_string(index) + " is no keyframe of the run";
        return false;
    }
    if (m_below) {
        if (!m_below->Fetch(engine, index, picture, error, watch))
            return false;
    } else {
        // Queues the chunks of this keyframe and every later one, so that later fetches follow the
        // same run in order.
        if (!engine.InKeyframeRun()) {
            // From this keyframe on (a fetch of another frame ended the run before).
            std::vector<int64_t> chunks;
            for (auto p = place; p != m_places.end(); ++p)
                chunks.push_back(p->chunk);
            engine.BeginKeyframes(std::move(chunks));
        }
        if (!engine.FetchKeyframe(place->chunk, picture)) {
            error = engine.LastError();
            return false;
        }
    }
    // Both paths are checked, so a picture from the lower fetch must pass this test too.
    if (!StandsAlone(*picture)) {
        picture.reset();
        error = kNotKeyframe;
        return false;
    }
    return true;
}

}  // namespace media::decode
