// One track's sample tables in an MP4/QuickTime movie box (moov), as libavformat's mov demuxer
// (FFmpeg 5.1) reads them: each sample's place and size (stco/co64, stsc, stsz/stz2) and its
// composition offset (ctts), the shift it takes off the decode times for negative offsets, and
// the defaults of the movie's fragments (mvex/trex). Only tables this reader can follow the way
// the demuxer does are taken: anything else fails, for the demuxer's own pass to read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace media::lavf::mp4 {

struct StoredSample {
    int64_t pos = 0;
    uint32_t size = 0;
    int32_t offset = 0;  // composition offset: presentation time less decode time (0: none)
};

struct TrackTables {
    std::vector<StoredSample> samples;  // the sample tables' samples, in decode order
    bool offsets = false;               // a ctts gives every sample its composition offset
    int32_t dtsShift = 0;               // the demuxer's shift for negative composition offsets
    bool editList = false;              // an edit list (elst) with entries
};

// The defaults a track's fragments use (trex).
struct FragmentDefaults {
    uint32_t trackId = 0;
    uint32_t description = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

struct MovieBox {
    TrackTables track;                      // of the track asked for
    std::vector<FragmentDefaults> extends;  // every trex, in order
};

// Reads the movie box `moov` (the whole box, header included) for the track whose track_ID is
// `trackId`. `fileSize` bounds the counts. False when there is no one such track, or its tables
// are malformed, run past their boxes, or are of a kind this reader does not follow (several
// sample descriptions, an external data reference, chunks that disagree with the sizes).
bool ReadMovieBox(std::string_view moov, uint64_t fileSize, uint32_t trackId, MovieBox& out);

}  // namespace media::lavf::mp4
