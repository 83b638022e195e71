#include "media/picture/avfilter_library.h"

#include <dlfcn.h>

#include <optional>

namespace media::picture {

namespace {

struct Loaded {
    std::optional<AvfilterLibrary> library;
    std::string error;
};

template <typename F>
bool Find(void* handle, const char* name, F& into, std::string& error)
{
    into = reinterpret_cast<F>(::dlsym(handle, name));
    if (!into)
        error = std::string("libavfilter has no ") + name;
    return into != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    const std::string soname = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
    // Kept for the life of the process: graphs may be freed at its very end.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = "cannot load " + soname + (why ? std::string(": ") + why : std::string());
        return loaded;
    }
    AvfilterLibrary l{};
    std::string& e = loaded.error;
    if (Find(handle, "avfilter_get_by_name", l.getByName, e) && Find(handle, "avfilter_graph_alloc", l.graphAlloc, e) &&
        Find(handle, "avfilter_graph_free", l.graphFree, e) &&
        Find(handle, "avfilter_graph_create_filter", l.graphCreateFilter, e) &&
        Find(handle, "avfilter_graph_set_auto_convert", l.graphSetAutoConvert, e) &&
        Find(handle, "avfilter_link", l.link, e) && Find(handle, "avfilter_graph_config", l.graphConfig, e) &&
        Find(handle, "av_buffersrc_add_frame", l.buffersrcAddFrame, e) &&
        Find(handle, "av_buffersink_get_frame", l.buffersinkGetFrame, e) &&
        Find(handle, "av_buffersink_get_time_base", l.buffersinkGetTimeBase, e))
        loaded.library = l;
    return loaded;
}

}  // namespace

const AvfilterLibrary* Avfilter(std::string& error)
{
    static const Loaded loaded = Load();
    if (!loaded.library)
        error = loaded.error;
    return loaded.library ? &*loaded.library : nullptr;
}

}  // namespace media::picture
