// The AVI container's own parsing on raw bytes, without FFmpeg: the RIFF header walk (stream
// headers, formats, the OpenDML header and super index, the idx1 count) and the movi walk
// (chunks of every stream, 'rec ' lists, OpenDML AVIX parts, chunks cut off by the end).
#include "fuzz_targets.h"
#include "media/avi/riff_header.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

int FuzzContainer(const uint8_t* data, size_t size)
{
    const media::avi::ByteSource file =
        media::avi::MemoryBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto header = media::avi::ReadRiffHeader(file);
    if (!header)
        return 0;
    const std::vector<uint32_t> counts = media::avi::CountMoviChunks(file, *header);
    for (unsigned stream = 0; stream < header->streams.size() && stream < counts.size(); ++stream) {
        const auto chunks = media::avi::StreamChunks(file, *header, stream);
        if (chunks.size() != counts[stream])
            __builtin_trap();  // the two walks must agree
        for (const media::avi::MoviChunk& c : chunks)
            if (c.position + 8 + c.size > size)
                __builtin_trap();  // a chunk cut off by the end is no chunk
    }
    return 0;
}
