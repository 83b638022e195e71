// The Matroska index reader on raw bytes: the EBML header, the Segment's Info and Tracks, then
// the walk over every Cluster's SimpleBlocks and BlockGroups of each video track.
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
    std::vector<media::lavf::Sample> samples;
    for (const media::lavf::mkv::Track* track : media::lavf::mkv::StreamTracks(head)) {
        if (track->type != 1)
            continue;
        if (!media::lavf::mkv::WalkBlocks(file, head, *track, track->codecDelay / 1000, samples))
            continue;
        for (const media::lavf::Sample& s : samples)
            if (s.pos < 0 || static_cast<uint64_t>(s.pos) >= size)
                __builtin_trap();  // every block begins inside the file
    }
    return 0;
}
