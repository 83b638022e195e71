// Uncompressed 24-bit RGB video read straight from a memory map of the file: a frame is a
// picture that points into the mapped chunk, its rows in the order the file stores them
// (bottom row first for a positive biHeight, top row first for a negative one), as the
// decoder would hand them out. No packet copy, no decoder; the conversion reads the file's
// own pages.
//
// Only for what it is sure of: BI_RGB, 24 bits, rows without padding, with an index; a chunk
// whose index entry, header or size does not match is left to the decoder (which reports it
// as it does for any damaged chunk), and so is a null chunk with no picture before it.
#pragma once

#include "media/avi/demuxer.h"
#include "media/ffmpeg/ffmpeg_util.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace media::avi {

class MappedChunks {
public:
    // Null when the stream is not such video, the file has no index, or it cannot be mapped.
    // The pictures are B,G,R (AV_PIX_FMT_BGR24), as the raw decoder puts them out, `width` x
    // `height` (the frame rectangle: no map when it differs from the stream's size). `demux`
    // must outlive the object.
    static std::unique_ptr<MappedChunks> Open(const std::string& path, const Demuxer& demux,
                                              int width, int height);
    ~MappedChunks();
    MappedChunks(const MappedChunks&) = delete;
    MappedChunks& operator=(const MappedChunks&) = delete;

    // The picture of chunk `chunk` (a null chunk repeats the chunk with data before it), a new
    // reference to memory of the map, valid as long as this object; false when the chunk is to
    // be left to the decoder.
    bool Picture(int64_t chunk, FramePtr& picture) const;

private:
    MappedChunks(const Demuxer& demux, int fd, const uint8_t* data, size_t size, int width,
                 int height, bool bottomUp);
    // Maps in the pages [pages, pages + length) of the map; false when the file no longer
    // holds them all (cut short since it was opened).
    bool StillInFile(uint8_t* pages, size_t length) const;
    // The data of chunk `chunk` when it is a whole picture; null otherwise (`null` set when the
    // index has no entry: a null chunk).
    const uint8_t* ChunkPicture(int64_t chunk, bool& null) const;

    const Demuxer& m_demux;
    int m_fd;  // kept open for the size check
    const uint8_t* m_data;
    size_t m_size;
    int m_width;
    int m_height;
    size_t m_stride;
    bool m_bottomUp;
};

}  // namespace media::avi
