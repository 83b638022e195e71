/*
 * Fetches frame `index` from the engine, watched when a watch is given, and hands out a reference
 * of its own; on failure the engine's error is passed on.
 */
#include "media/decode/engine_fetch.h"

namespace media::decode {

bool EngineFetch::Fetch(FrameEngine& engine, uint32_t index, FramePtr& picture, std::string& error,
                        const DecodeWatch* watch)
{
    const AVFrame* decoded = nullptr;
    if (!(watch ? engine.FetchWatched(index, decoded, *watch) : engine.Fetch(index, decoded))) {
        error = engine.LastError();
        return false;
    }
    // The engine's pointer stays valid only until its next call, so a new reference lets the
    // picture outlive it.
    picture = RefFrame(decoded);
    if (!picture) {
        error = "out of memory";
        return false;
    }
    return true;
}

}  // namespace media::decode
