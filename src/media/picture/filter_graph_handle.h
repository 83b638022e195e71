// Owning handle for a libavfilter graph: freeing the graph frees every filter in it, so the
// filter contexts a graph's user keeps are plain pointers that live as long as the graph.
#pragma once

#include "media/picture/avfilter_library.h"

#include <memory>

namespace media::picture {

// A graph exists only once the library is loaded.
struct FilterGraphFree {
    void operator()(AVFilterGraph* graph) const
    {
        std::string ignored;
        if (const AvfilterLibrary* avfilter = Avfilter(ignored))
            avfilter->graphFree(&graph);
    }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;

}  // namespace media::picture
