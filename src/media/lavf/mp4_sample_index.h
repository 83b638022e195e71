// The sample table of an MP4/QuickTime file's video stream made from its index, never from its
// media data: libavformat's index of the stream (built by the mov demuxer when the file is
// opened: each sample's place, decode time after the edit list, key and discard flags) joined
// with what the index does not carry, read from the boxes themselves (the composition offsets
// that make the presentation times, the demuxer's shift for negative ones, the samples each
// fragment adds). The table equals the one the demuxer's pass over the packets would read.
#pragma once

#include "media/lavf/byte_source.h"
#include "media/lavf/mp4_track_tables.h"
#include "media/lavf/sample_table.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

namespace media::lavf::mp4 {

struct TrackSamples {
    TrackTables tables;                  // the movie box's sample tables
    std::vector<StoredSample> fragments;  // what the movie fragments add, in file order
    int32_t dtsShift = 0;                 // the demuxer's shift, tables and fragments together
};

// Reads the boxes at the top of `file` (stepping over the media data): the movie box for the
// track `trackId` and every movie fragment after it. False when the file's boxes are malformed,
// run past the end of the file (a file cut short) or the track cannot be followed.
bool ReadTrackSamples(const ByteSource& file, uint32_t trackId, TrackSamples& out);

// Fills `table` (finished) from the demuxer's index of `stream`, just opened, and `samples`
// read from the same file of `fileSize` bytes. False, leaving `table` untouched, when the two
// disagree on any sample's place or size, when the index does not hold every fragment yet, or
// when a sample lies past the end of the file.
bool BuildTable(const TrackSamples& samples, const AVStream& stream, uint64_t fileSize, SampleTable& table);

}  // namespace media::lavf::mp4
