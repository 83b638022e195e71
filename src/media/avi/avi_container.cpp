#include "media/avi/avi_container.h"

#include "media/ffmpeg/probe_decoder.h"
#include "pixels/frame_layout.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace media::avi {

namespace {

// Frame sizes beyond these come from damaged headers: no frame of that size is handed out.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxFrameBytes = int64_t{1} << 30;
// The largest 24-bit picture the program takes: real AVI video stops far below (about 13,000
// pixels square), and a few bytes of header must not make it allocate gigabytes.
constexpr int64_t kMaxPictureBytes = int64_t{512} << 20;

bool UsableSize(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(pixels::DibStride(static_cast<uint32_t>(w))) * h <= kMaxFrameBytes;
}

// A capture whose recorder stopped before it finished the file says 0 frames, or more than its
// index lists, or has no index at all: then the length is what the file holds, its chunks
// counted in the movi lists. A header confirmed by the index is taken as it is (and nothing is
// walked).
// Returns whether the walk ended inside a chunk of the stream, the one after those counted.
bool CountWhatTheFileHolds(const std::string& path, const RiffHeader& header, const RiffStreamHeader& strh,
                           size_t number, AviStreamInfo& info, const OpenControl& control)
{
    std::optional<uint64_t> indexed = strh.odmlIndexFrames;
    if (!indexed && number < header.indexChunks.size())
        indexed = header.indexChunks[number];
    if (info.dwLength > 0 && indexed && info.dwLength <= *indexed)
        return false;
    std::optional<CutChunk> cut;
    const std::vector<uint32_t> chunks = CountMoviChunks(path, header, &cut, control);
    const uint32_t held = number < chunks.size() ? chunks[number] : 0;
    info.dwLength = held;
    info.lengthSource = indexed && held == *indexed ? FrameCountSource::Index : FrameCountSource::Movi;
    return info.lengthSource == FrameCountSource::Movi && cut && cut->stream == number && held < UINT32_MAX;
}

// Whether the decoder makes a picture of the chunk that the end of the file cuts short, chunk
// `cut` of the stream (the demuxer hands over what the file holds of it): decoded as far as the
// data goes from a keyframe or two before it (ProbeStart; from the start where the file's
// keyframes are not known). A decoder that conceals what is missing makes one (MJPEG); one that
// needs the whole chunk makes none (uncompressed video).
bool CutChunkMakesPicture(AviStreamPlace place, int64_t cut)
{
    place.countedChunks = cut + 1;
    std::string error;
    auto source = AviPacketSource::Open(place, error);
    if (!source)
        return false;
    const int64_t start = ProbeStart(source->Keyframes(), cut);
    if (!(start > 0 && source->SeekTo(start, false)) && !source->Rewind(error))
        return false;
    return MakesPictureOf(
        source->Parameters(),
        [&source](AVPacket* packet, int64_t& chunk) {
            std::string ignored;  // a read that fails ends the data
            return source->Read(packet, chunk, ignored);
        },
        cut);
}

}  // namespace

std::unique_ptr<AviContainer> AviContainer::Open(const std::string& path, std::string& error,
                                                 const OpenControl& control)
{
    std::unique_ptr<AviContainer> c(new AviContainer);
    c->m_place.path = path;
    if (auto header = ReadRiffHeader(path))
        c->m_place.header = std::make_shared<const RiffHeader>(std::move(*header));
    const RiffHeader* header = c->m_place.header.get();
    c->m_demux = Demuxer::Open(path, header, error);
    if (!c->m_demux)
        return nullptr;
    const AVStream* st = c->m_demux->Stream();
    AviStreamInfo& info = c->m_info;

    // The stream's own header as it stands in the file, when it can be read; what
    // libavformat reports (a reduced time base) otherwise.
    const RiffStreamHeader* strh = nullptr;
    if (header && static_cast<size_t>(st->index) < header->streams.size()) {
        const RiffStreamHeader& s = header->streams[static_cast<size_t>(st->index)];
        if (s.fccType == FourCC('v', 'i', 'd', 's') || s.fccType == FourCC('i', 'a', 'v', 's'))
            strh = &s;
    }
    int64_t width = st->codecpar->width, height = st->codecpar->height;
    bool cutInside = false;  // the file ends inside the chunk after those counted
    if (strh) {
        info.dwRate = strh->dwRate;
        info.dwScale = strh->dwScale;
        info.dwLength = strh->dwLength;
        // OpenDML files count the frames of all their RIFF parts in dmlh.
        if (header->odmlTotalFrames && *header->odmlTotalFrames > info.dwLength)
            info.dwLength = *header->odmlTotalFrames;
        cutInside = CountWhatTheFileHolds(path, *header, *strh, static_cast<size_t>(st->index), info, control);
        if (control.Cancelled()) {
            error = kOpenCancelled;
            return nullptr;
        }
        // (The strf of a type-1 DV stream, 'iavs', is no BITMAPINFOHEADER.)
        if (strh->fccType == FourCC('v', 'i', 'd', 's') && strh->hasFormat &&
            UsableSize(strh->biWidth, std::abs(int64_t{strh->biHeight}))) {
            width = strh->biWidth;
            height = std::abs(int64_t{strh->biHeight});
        }
    } else {
        info.dwRate = static_cast<uint32_t>(st->time_base.den);
        info.dwScale = static_cast<uint32_t>(st->time_base.num);
        info.dwLength = static_cast<uint32_t>(std::clamp<int64_t>(st->nb_frames, 0, std::numeric_limits<uint32_t>::max()));
    }
    if (!UsableSize(width, height)) {
        // Streams whose size only the codec's headers tell (type-1 DV; a format that states
        // none): what the first packets tell a decoder.
        int probedWidth = 0, probedHeight = 0;
        if (c->m_demux->SizeFromFirstPackets(probedWidth, probedHeight)) {
            width = probedWidth;
            height = probedHeight;
        }
    }
    if (strh && strh->hasFrame && UsableSize(int64_t{strh->right} - strh->left, int64_t{strh->bottom} - strh->top)) {
        info.left = strh->left;
        info.top = strh->top;
        info.right = strh->right;
        info.bottom = strh->bottom;
    } else if (UsableSize(width, height)) {
        // An empty frame rectangle: the stream's format gives the size.
        info.left = info.top = 0;
        info.right = static_cast<int32_t>(width);
        info.bottom = static_cast<int32_t>(height);
    } else {
        error = "the video stream of " + path + " has no usable frame size";
        return nullptr;
    }
    const int64_t frameWidth = int64_t{info.right} - info.left, frameHeight = int64_t{info.bottom} - info.top;
    if (int64_t(pixels::DibStride(static_cast<uint32_t>(frameWidth))) * frameHeight > kMaxPictureBytes) {
        error = "frame size " + std::to_string(frameWidth) + " x " + std::to_string(frameHeight) +
                " is larger than this program handles";
        return nullptr;
    }
    info.fourcc = st->codecpar->codec_tag;
    info.codec = avcodec_get_name(st->codecpar->codec_id);
    // The container's ratio (vprp) first, else what the demuxer found in the codec's headers.
    const AVRational sar = st->sample_aspect_ratio.num > 0 && st->sample_aspect_ratio.den > 0
                               ? st->sample_aspect_ratio
                               : st->codecpar->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0)
        av_reduce(&info.sarNum, &info.sarDen, sar.num, sar.den, 1 << 16);
    info.sarFromContainer = st->sample_aspect_ratio.num > 0 && st->sample_aspect_ratio.den > 0;
    if (info.lengthSource == FrameCountSource::Movi)
        c->m_place.countedChunks = info.dwLength;
    c->m_place.width = info.right - info.left;
    c->m_place.height = info.bottom - info.top;
    if (cutInside && CutChunkMakesPicture(c->m_place, info.dwLength)) {
        ++info.dwLength;
        c->m_place.countedChunks = info.dwLength;
    }
    return c;
}

std::unique_ptr<PacketSource> AviContainer::OpenPackets(std::string& error) const
{
    return AviPacketSource::Open(m_place, error);
}

}  // namespace media::avi
