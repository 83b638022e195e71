// libavfilter, loaded when the first filter graph is built rather than when the program starts:
// on Debian it brings some thirty libraries of its own (speech synthesis, LAPACK, Vulkan ...),
// whose loading cost every start of stillcutter-cli about 13 ms (a `frame` command half again
// its time) for a library that only deinterlacing uses. Only the functions the graphs call
// are looked up. The build still compiles against libavfilter's headers, and the package
// depends on it.
#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace media::picture {

struct AvfilterLibrary {
    decltype(&avfilter_get_by_name) getByName;
    decltype(&avfilter_graph_alloc) graphAlloc;
    decltype(&avfilter_graph_free) graphFree;
    decltype(&avfilter_graph_create_filter) graphCreateFilter;
    decltype(&avfilter_graph_set_auto_convert) graphSetAutoConvert;
    decltype(&avfilter_link) link;
    decltype(&avfilter_graph_config) graphConfig;
    decltype(&av_buffersrc_add_frame) buffersrcAddFrame;
    decltype(&av_buffersink_get_frame) buffersinkGetFrame;
    decltype(&av_buffersink_get_time_base) buffersinkGetTimeBase;
};

// The library of the major version built against, loaded once for the process (from any
// thread); null, with `error` saying why, when it cannot be loaded.
const AvfilterLibrary* Avfilter(std::string& error);

}  // namespace media::picture
