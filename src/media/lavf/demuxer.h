// libavformat's own demuxers for MP4/QuickTime (ISO BMFF), Matroska/WebM, MXF and ASF on one
// file, reduced to what the frame source needs: the packets of the first video stream (never an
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
//
// The MXF demuxer reads the file's index table segments (each edit unit's place, keyframe flag
// and the offset from its decode to its presentation) but keeps them to itself: the packets
// carry the presentation and decode times they give (none where a table of constant-size edit
// units lists no entries), their KLV's place in the file, and no keyframe flags (told here from
// the pictures, key_samples.h). It seeks by presentation time (an edit unit) to the keyframe at
// or before it, exactly where the index table covers the stream; without an index table it
// guesses a byte position from the bit rate.
//
// The ASF demuxer gives each packet the presentation time of its payload (milliseconds, as the
// decode time; the presentation time is left unset), the place of the ASF data packet where its
// data begins (several frames may share one) and the payload's keyframe flag. It seeks through
// the simple index object (one entry a second, each naming the data packet of the keyframe to
// start from for that second) or, without one, by a binary search over the data packets, and
// then skips to the next keyframe: it lands at a keyframe at or before the time asked for.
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

enum class Family { IsoMedia, Matroska, Mxf, Asf };

class Demuxer {
public:
    // Opens `path` with the demuxer of `family` (whose content the registry of kinds has
    // recognised; libavformat's probe is not asked) and finds its first video stream. Null, with
    // `error` set, when it cannot be read or holds no video stream.
    static std::unique_ptr<Demuxer> Open(const std::string& path, Family family, std::string& error);

    Family Kind() const { return m_family; }
    AVStream* Stream() const { return m_stream; }
    // The file's own metadata (libavformat's tags of the whole file, not of a stream).
    const AVDictionary* FileMetadata() const { return m_format->metadata; }

    // Reads every packet of the stream from where the demuxer stands, into `table` (finished),
    // leaving the demuxer at the end; tells `control` how far into the file the packets have
    // come. False, with `error` set, when a read fails before the first packet, or kOpenCancelled
    // when `control` cancels the pass; a read that fails later ends the table there (a file cut
    // short), `error` saying why.
    bool ReadTable(SampleTable& table, const OpenControl& control, std::string& error);

    // Reads the next packet of the video stream into `packet`, and its chunk from `table` into
    // `chunk`. False at the end of the data, with `error` empty, or on a read error.
    bool Read(const SampleTable& table, AVPacket* packet, int64_t& chunk, std::string& error);

    // Positions the demuxer at a keyframe at or before chunk `chunk` (a keyframe of the table)
    // and returns the chunk it landed at, as the first packet read after the seek shows (that
    // packet is kept for the next Read); a keyframe after `chunk` is returned as well, for the
    // caller to see. -1 when it cannot, or when that packet is no keyframe of the table: the
    // position is then unknown.
    int64_t SeekTo(const SampleTable& table, int64_t chunk);

private:
    Demuxer() = default;

    // Reads the next packet of the video stream, its keyframe flag told from its data where the
    // demuxer sets none (MXF).
    bool ReadPacket(AVPacket* packet, std::string& error);
    // The timestamp to ask libavformat's seek for, to land at chunk `chunk` (a keyframe) or
    // before it; AV_NOPTS_VALUE when there is none.
    int64_t SeekStamp(const SampleTable& table, int64_t chunk) const;

    FormatContextPtr m_format;
    AVStream* m_stream = nullptr;
    Family m_family = Family::IsoMedia;
    int64_t m_lastChunk = -1;  // the chunk read last (-1: none since the last seek)
    PacketPtr m_landed;        // the first packet after a seek, not yet handed out...
    int64_t m_landedChunk = -1;  // ...and its chunk (-1: none)
};

}  // namespace media::lavf
