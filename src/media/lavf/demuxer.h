// libavformat's own demuxers for MP4/QuickTime (ISO BMFF) and Matroska/WebM on one file,
// reduced to what the frame source needs: the packets of the first video stream (never an
// attached picture such as cover art) in decode order, each with its chunk index (its place in
// the stream's sample table), and seeks to a chunk.
//
// What libavformat does with these files (FFmpeg 5.1): the mov demuxer builds its index from
// the sample tables and follows the edit list (samples before the edit's start that later ones
// are decoded from come with AV_PKT_FLAG_DISCARD, and a decoder drops their pictures); its
// index holds decode times, and a seek takes a keyframe only if it is presented no later than
// the time asked for. The Matroska demuxer gives presentation
// times only, builds its index from the cues (keyframes only) and from the clusters it reads,
// and seeks by presentation time to the indexed keyframe at or before it.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "media/ffmpeg/format_reading.h"
#include "media/lavf/sample_table.h"
#include "media/opened_video.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace media::lavf {

enum class Family { IsoMedia, Matroska };

class Demuxer {
public:
    // Opens `path` with the demuxer of `family` (whose content the registry of kinds has
    // recognised; libavformat's probe is not asked) and finds its first video stream. Null, with
    // `error` set, when it cannot be read or holds no video stream.
    static std::unique_ptr<Demuxer> Open(const std::string& path, Family family, std::string& error);

    Family Kind() const { return m_family; }
    AVStream* Stream() const { return m_stream; }

    // Reads every packet of the stream from where the demuxer stands, into `table` (finished),
    // leaving the demuxer at the end; tells `control` how far into the file the packets have
    // come. False, with `error` set, when a read fails before the first packet, or kOpenCancelled
    // when `control` cancels the pass; a read that fails later ends the table there (a file cut
    // short), `error` saying why.
    bool ReadTable(SampleTable& table, const OpenControl& control, std::string& error);

    // Reads the next packet of the video stream into `packet`, and its chunk from `table` into
    // `chunk`. False at the end of the data, with `error` empty, or on a read error.
    bool Read(const SampleTable& table, AVPacket* packet, int64_t& chunk, std::string& error);

    // Positions the demuxer at or before chunk `chunk` (a keyframe of the table). False when it
    // cannot.
    bool SeekTo(const SampleTable& table, int64_t chunk);

private:
    Demuxer() = default;

    FormatContextPtr m_format;
    AVStream* m_stream = nullptr;
    Family m_family = Family::IsoMedia;
    int64_t m_lastChunk = -1;  // the chunk read last (-1: none since the last seek)
};

}  // namespace media::lavf
