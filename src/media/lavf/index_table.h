// The sample table of a file's video stream read from the container's own index instead of a
// pass over every packet: an MP4's sample tables and fragment headers (mp4_sample_index), a
// Matroska file's block headers (mkv_block_walk). Either reads the boxes or headers and steps
// over the pictures, so opening a file of gigabytes reads a few megabytes of it.
#pragma once

#include "media/lavf/demuxer.h"
#include "media/lavf/sample_table.h"
#include "media/opened_video.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace media::lavf {

// Fills `table` (finished) with the samples of `stream` (the video stream libavformat's demuxer
// of `family` just opened from `path`), equal in every field to what the demuxer's pass would
// read. False, leaving `table` untouched, wherever the index cannot give a table it is sure of:
// a file cut short, a damaged or unusual structure, laced or encoded blocks, and every MXF and
// ASF file (MXF's index table is not read here yet; ASF's index lists too little); the pass
// reads those. A walk over a Matroska file's block headers tells `control` how far it has come and
// ends (false) when it is cancelled.
bool ReadIndexTable(const std::string& path, Family family, const AVStream& stream, SampleTable& table,
                    const OpenControl& control = {});

}  // namespace media::lavf
