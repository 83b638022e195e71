// The Matroska index reader on raw bytes: the EBML header, the Segment's Info and Tracks, then
// the walk over every Cluster's SimpleBlocks and BlockGroups of each video track, Cluster after
// Cluster and on several threads at once (the two must agree).
#include "fuzz_targets.h"
#include "media/lavf/mkv_block_walk.h"
#include "media/lavf/mkv_tracks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

int FuzzMkvBlocks(const uint8_t* data, size_t size)
{
    const media::lavf::MemoryBytes file(std::string_view(reinterpret_cast<const char*>(data), size));
    media::lavf::mkv::SegmentHead head;
    if (!media::lavf::mkv::ReadSegmentHead(file, head))
        return 0;
    std::vector<media::lavf::Sample> inTurn, atOnce;
    for (const media::lavf::mkv::Track* track : media::lavf::mkv::StreamTracks(head)) {
        if (track->type != 1)
            continue;
        const uint64_t delay = track->codecDelay / 1000;
        const bool walked = media::lavf::mkv::WalkBlocks(file, head, *track, delay, inTurn, {}, 1);
        if (media::lavf::mkv::WalkBlocks(file, head, *track, delay, atOnce, {}, 3) != walked)
            __builtin_trap();
        if (!walked)
            continue;
        for (size_t i = 0; i < inTurn.size(); ++i) {
            const media::lavf::Sample& a = inTurn[i];
            const media::lavf::Sample& b = i < atOnce.size() ? atOnce[i] : a;
            if (atOnce.size() != inTurn.size() || a.pos != b.pos || a.pts != b.pts || a.duration != b.duration ||
                a.key != b.key)
                __builtin_trap();
            if (a.pos < 0 || static_cast<uint64_t>(a.pos) >= size)
                __builtin_trap();  // every block begins inside the file
        }
    }
    return 0;
}
