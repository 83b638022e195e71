// A walk over the Clusters of a Matroska/WebM Segment that reads each block's header (its
// track, relative timestamp, flags; a BlockGroup's BlockDuration and ReferenceBlocks) and
// steps over the frames' data: the samples of one video track as libavformat's Matroska
// demuxer (FFmpeg 5.1) would give their packets, without reading the pictures.
#pragma once

#include "media/lavf/byte_source.h"
#include "media/lavf/mkv_tracks.h"
#include "media/lavf/sample_table.h"
#include "media/opened_video.h"

#include <cstdint>
#include <vector>

namespace media::lavf::mkv {

// The samples of `track` (one of `head.tracks`), in file order: pts (the Cluster's Timestamp
// over the track's timestamp scale, plus the block's, less `codecDelayTicks`: the track's
// CodecDelay in the stream's time base), pos (where the block's data begins, as the demuxer
// gives AVPacket.pos), duration (BlockDuration, else the track's default duration), key (a
// SimpleBlock's flag; a BlockGroup without ReferenceBlock). False when the walk cannot be sure
// it gives what the demuxer would: a laced or encoded block of the track, a block of a track the
// head does not list, an element that runs past its parent or the end of the file (a file cut
// short), anything after the Segment. Clusters of known size are walked on up to `workers`
// threads at once (the reads of one Cluster wait on each other); the samples come out in file
// order all the same. The walk tells `control` how far it has come, Cluster by Cluster, and
// ends (false) when it is cancelled.
bool WalkBlocks(const ByteSource& file, const SegmentHead& head, const Track& track, uint64_t codecDelayTicks,
                std::vector<Sample>& samples, const OpenControl& control = {}, unsigned workers = 32);

}  // namespace media::lavf::mkv
