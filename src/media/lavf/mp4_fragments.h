// The samples one track's movie fragments add (moof: traf, tfhd, trun), as libavformat's mov
// demuxer (FFmpeg 5.1) reads them: each sample's place (the fragment's base offset and the run's
// data offset, sample after sample), size and composition offset, and the shift of the decode
// times that negative offsets bring. Fragments this reader cannot follow the way the demuxer
// does fail, for the demuxer's own pass to read.
#pragma once

#include "media/lavf/mp4_track_tables.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace media::lavf::mp4 {

// Reads the moof box `moof` (the whole box, header included), which begins at `moofAt` in the
// file, for the samples of track `trackId`, appending them to `samples` and raising `dtsShift`
// as the demuxer does. `extends` are the movie's fragment defaults; `fileSize` bounds the
// counts. False when a box is malformed or runs past its parent, a fragment names a track
// without defaults, a sample is empty, or an offset depends on another track's runs.
bool ReadMovieFragment(std::string_view moof, uint64_t moofAt, uint64_t fileSize, uint32_t trackId,
                       const std::vector<FragmentDefaults>& extends, std::vector<StoredSample>& samples,
                       int32_t& dtsShift);

}  // namespace media::lavf::mp4
