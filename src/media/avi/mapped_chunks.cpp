#include "media/avi/mapped_chunks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace media::avi {

namespace {

// A null chunk repeats the picture before it; this far back, at most, is looked for one.
constexpr int64_t kMaxNullRun = 4096;

// BI_RGB, 24 bits, rows without padding (3 x width a multiple of 4: the stride is the same
// however a reader rounds it).
bool IsPlainRgb24(const AVCodecParameters& par)
{
    return par.codec_id == AV_CODEC_ID_RAWVIDEO && par.codec_tag == 0 &&
           par.bits_per_coded_sample == 24 && par.width > 0 &&
           par.height > 0 && (int64_t{par.width} * 3) % 4 == 0;
}

// The AVI demuxer marks rows stored bottom row first (a positive biHeight, as DIBs have them)
// with "BottomUp" at the end of the extradata; without it (a negative biHeight, as the ffmpeg
// command line writes raw video) the top row comes first.
bool IsBottomUp(const AVCodecParameters& par)
{
    static constexpr char kBottomUp[] = "BottomUp";
    constexpr size_t n = sizeof kBottomUp;  // with its NUL, as the demuxer writes it
    return par.extradata && par.extradata_size >= int(n) &&
           std::memcmp(par.extradata + par.extradata_size - n, kBottomUp, n) == 0;
}

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

// The pages that hold [data, data + size).
void PageRange(const uint8_t* data, size_t size, uint8_t*& begin, size_t& length)
{
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + page - 1) & ~(page - 1);
    begin = reinterpret_cast<uint8_t*>(first);
    length = end - first;
}


}  // namespace

std::unique_ptr<MappedChunks> MappedChunks::Open(const std::string& path, const Demuxer& demux,
                                                 int width, int height)
{
    const AVCodecParameters* par = demux.Stream()->codecpar;
    if (!IsPlainRgb24(*par) || !demux.HasFileIndex() || par->width != width ||
        par->height != height)
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    ::madvise(map, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
    return std::unique_ptr<MappedChunks>(new MappedChunks(demux, fd, static_cast<const uint8_t*>(map),
                                                          static_cast<size_t>(st.st_size), width,
                                                          height, IsBottomUp(*par)));
}

MappedChunks::MappedChunks(const Demuxer& demux, int fd, const uint8_t* data, size_t size,
                           int width, int height, bool bottomUp)
    : m_demux(demux), m_fd(fd), m_data(data), m_size(size), m_width(width), m_height(height),
      m_stride(static_cast<size_t>(width) * 3), m_bottomUp(bottomUp)
{
}

MappedChunks::~MappedChunks()
{
    ::munmap(const_cast<uint8_t*>(m_data), m_size);
    ::close(m_fd);
}

bool MappedChunks::StillInFile(uint8_t* pages, size_t length) const
{
    // Pages past the end of a file that has been cut short since it was mapped would stop the
    // process (SIGBUS) when touched: populating them fails instead, and so does the size check
    // where the kernel cannot populate (before Linux 5.14).
    if (::madvise(pages, length, MADV_POPULATE_READ) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && st.st_size >= 0 &&
           static_cast<size_t>(st.st_size) >= static_cast<size_t>(pages + length - m_data);
}

const uint8_t* MappedChunks::ChunkPicture(int64_t chunk, bool& null) const
{
    int64_t position = 0, size = 0;
    null = !m_demux.IndexEntry(chunk, position, size);
    if (null)
        return nullptr;
    const size_t bytes = m_stride * static_cast<size_t>(m_height);
    if (position < 0 || size < 0 || static_cast<uint64_t>(size) != bytes ||
        static_cast<uint64_t>(position) + 8 + bytes > m_size)
        return nullptr;
    // Mapped in one go, on the thread that fetches (the read-ahead's), rather than page by page
    // where the conversion first touches them; and only while the file still holds them.
    const uint8_t* header = m_data + position;
    uint8_t* pages = nullptr;
    size_t length = 0;
    PageRange(header, 8 + bytes, pages, length);
    if (!StillInFile(pages, length))
        return nullptr;
    // The chunk's own header: "##db" or "##dc" and the same size.
    uint32_t declared;
    std::memcpy(&declared, header + 4, 4);
    if (header[2] != 'd' || (header[3] != 'b' && header[3] != 'c') || declared != bytes)
        return nullptr;
    return header + 8;
}

bool MappedChunks::Picture(int64_t chunk, FramePtr& picture) const
{
    // Past the index's last chunk the file's end decides (the decoder knows): not a null chunk.
    if (chunk > m_demux.LastIndexedChunk())
        return false;
    const uint8_t* rows = nullptr;
    for (int64_t c = chunk; c >= 0 && chunk - c <= kMaxNullRun; --c) {
        bool null = false;
        rows = ChunkPicture(c, null);
        if (!null)
            break;  // a chunk with data: its picture, or the decoder's business
    }
    if (!rows)
        return false;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return false;
    const size_t bytes = m_stride * static_cast<size_t>(m_height);
    // When the picture is let go of, its pages leave this process's map (they stay in the page
    // cache and come back on the next touch), so that what the process holds stays flat
    // however much of the file it reads. The map itself outlives every picture made from it.
    frame->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(rows), bytes,
        [](void* opaque, uint8_t* data) {
            uint8_t* begin = nullptr;
            size_t n = 0;
            PageRange(data, reinterpret_cast<uintptr_t>(opaque), begin, n);
            ::madvise(begin, n, MADV_DONTNEED);
        },
        reinterpret_cast<void*>(static_cast<uintptr_t>(bytes)), AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0])
        return false;
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = m_width;
    frame->height = m_height;
    if (m_bottomUp) {
        // Bottom row first in the file: the top row is the last one, rows a stride apart upward.
        frame->data[0] = const_cast<uint8_t*>(rows) + m_stride * static_cast<size_t>(m_height - 1);
        frame->linesize[0] = -static_cast<int>(m_stride);
    } else {
        frame->data[0] = const_cast<uint8_t*>(rows);
        frame->linesize[0] = static_cast<int>(m_stride);
    }
    picture = std::move(frame);
    return true;
}

}  // namespace media::avi
