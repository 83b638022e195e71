// The head of a Matroska/WebM file's Segment as libavformat's Matroska demuxer reads it before
// the first Cluster: the Segment's TimestampScale and its tracks (number, type, codec, default
// duration, the track's own timestamp scale, codec delay). Only what the block walk needs.
#pragma once

#include "media/lavf/byte_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media::lavf::mkv {

struct Track {
    uint64_t number = 0;
    uint64_t type = 0;
    bool hasCodecId = false;
    std::string codecId;
    uint64_t defaultDuration = 0;  // ns; 0: none
    double timeScale = 1.0;        // the track's TimestampScale (1.0 when absent)
    uint64_t codecDelay = 0;       // ns
    bool encoded = false;          // its blocks are compressed or encrypted (ContentEncodings)
    bool frameRate = false;        // a Video FrameRate, which libavformat turns into a duration
};

struct SegmentHead {
    uint64_t end = 0;             // where the Segment's data ends (the file's end when unknown)
    bool sizeKnown = false;
    uint64_t timestampScale = 1000000;
    std::vector<Track> tracks;    // in file order
    uint64_t firstCluster = 0;    // where the first Cluster's ID begins
};

// Reads the EBML header, the Segment's header and its elements up to the first Cluster. False
// when the file is not laid out so (a Segment right after the EBML header, one Info and one
// Tracks before the first Cluster, every size within its parent and the file).
bool ReadSegmentHead(const ByteSource& file, SegmentHead& head);

// The tracks libavformat makes a stream of, in the order of its streams: a video, audio,
// subtitle or metadata track with a codec ID whose first letter fits its type.
std::vector<const Track*> StreamTracks(const SegmentHead& head);

// The CodecID ("V_MPEG4/ISO/AVC") of the track behind libavformat's stream `streamIndex` of the
// Matroska file at `path`; "" when its head cannot be read so.
std::string StreamCodecId(const std::string& path, int streamIndex);

}  // namespace media::lavf::mkv
