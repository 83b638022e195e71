// Owning handle for a libavfilter graph: freeing the graph frees every filter in it, so the
// filter contexts a graph's user keeps are plain pointers that live as long as the graph.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace media::picture {

using FilterGraphPtr = std::unique_ptr<AVFilterGraph, AddressDeleter<AVFilterGraph, avfilter_graph_free>>;

}  // namespace media::picture
