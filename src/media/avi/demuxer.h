// The AVI demuxer of libavformat on one file, reduced to what the frame source needs: the
// packets of the first video stream with their chunk indices, seeks to a chunk, and the
// keyframes of the file's own index.
//
// What libavformat does with AVI chunks (FFmpeg 5.1): a packet's dts is the stream's chunk
// counter, in units of dwScale/dwRate, starting at dwStart. Null (zero-size) chunks are never
// delivered: the demuxer skips them and advances the counter, and the index (idx1 or OpenDML)
// holds no entry for them, so they show as gaps in the dts and in the index timestamps. The
// demuxer sets no pts (AVI has none); AVFMT_FLAG_NOFILLIN keeps libavformat from guessing
// timestamps, and AVFMT_FLAG_NOPARSE hands the chunks over unchanged instead of through a
// parser, so one packet is one chunk. A file without an index gets one built while it is read,
// with every chunk flagged as a keyframe; where the codec lets a chunk's first bytes tell
// whether it is a keyframe (keyframe_sniffer), the index is built here at open instead, from
// the chunks in the movi lists, so that jumps start at a keyframe.
#pragma once

#include "media/avi/riff_header.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "media/ffmpeg/format_reading.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media::avi {


class Demuxer {
public:
    // Opens `path` with the AVI demuxer (nothing else is tried) and finds its first video
    // stream; `header` (when read) gives that stream's dwStart. With `forSeeking`, a file
    // without an index gets one built at open (BuildIndex); a demuxer that only reads the
    // stream's parameters needs none. Null, with `error` set, when that fails.
    static std::unique_ptr<Demuxer> Open(const std::string& path, const RiffHeader* header, std::string& error,
                                         bool forSeeking = false);

    AVStream* Stream() const { return m_stream; }
    int StreamIndex() const { return m_stream->index; }

    // The file's own index as found at open: false for a file without one.
    bool HasFileIndex() const { return m_fileIndex; }
    // Keyframe chunks of the file's index, ascending.
    const std::vector<int64_t>& Keyframes() const { return m_keyframes; }
    // Whether the file's index skips chunk numbers (null chunks).
    bool IndexHasGaps() const { return m_indexGaps; }
    // Where the index puts chunk `chunk`: the file offset of its chunk header and the size of
    // its data. False when the index has no entry for it (a null chunk, or no index).
    bool IndexEntry(int64_t chunk, int64_t& position, int64_t& size) const;
    // The last chunk the index has an entry for; -1 without an index.
    int64_t LastIndexedChunk() const { return m_lastIndexed; }

    // Reads the next packet of the video stream into `pkt` (null chunks delivered by the
    // demuxer come as empty packets). `chunk` receives its chunk index. False at the end of
    // the data or on a read error (`error` then says which: a failed read of the file, EIO from
    // a failing disk, comes from libavformat as that error).
    bool Read(AVPacket* pkt, int64_t& chunk, std::string& error);

    // Positions the demuxer so that reading continues at the index entry at or before `chunk`:
    // its latest keyframe entry, or any entry when `anyEntry`. False when it cannot.
    bool SeekTo(int64_t chunk, bool anyEntry);
    // Positions the demuxer at the first chunk of the stream. False when it cannot.
    bool SeekToStart();

    // The picture size that the stream's first packets tell a decoder, for a stream whose
    // headers state none; reads only as many packets as that takes. False when they do not.
    bool SizeFromFirstPackets(int& width, int& height);

private:
    Demuxer() = default;
    // A file without an index: builds the index that libavformat lacks from the movi lists,
    // each chunk's keyframe flag told from its first bytes, where the codec allows that.
    void BuildIndex(const std::string& path, const RiffHeader& header);

    FormatContextPtr m_format;
    AVStream* m_stream = nullptr;
    int64_t m_base = 0;  // the dts of chunk 0 (the stream's dwStart as libavformat keeps it)
    int64_t m_lastChunk = -1;
    bool m_fileIndex = false;
    bool m_indexGaps = false;
    int64_t m_lastIndexed = -1;
    std::vector<int64_t> m_keyframes;
};

}  // namespace media::avi
