#include "media/lavf/mkv_tracks.h"

#include "media/lavf/ebml_elements.h"

#include <cmath>
#include <memory>

namespace media::lavf::mkv {

namespace {

using ebml::Element;

constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
using ebml::kCluster;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimestampScale = 0x2AD7B1;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kDefaultDuration = 0x23E383;
constexpr uint32_t kTrackTimestampScale = 0x23314F;
constexpr uint32_t kCodecDelay = 0x56AA;
constexpr uint32_t kContentEncodings = 0x6D80;
constexpr uint32_t kVideo = 0xE0;
constexpr uint32_t kFrameRate = 0x2383E3;

constexpr size_t kMaxTracks = 1024;
constexpr size_t kMaxCodecId = 256;

// Calls `child(element)` for each child of `parent` (known size) in order. False when a child
// is malformed, of unknown size or runs past its parent, or `child` returns false.
template <typename F>
bool ForEachChild(const ByteSource& file, const Element& parent, F&& child)
{
    if (parent.unknownSize || parent.End() > file.Size())
        return false;
    Element e;
    for (uint64_t at = parent.data; at < parent.End(); at = e.End()) {
        if (!ebml::ReadElement(file, at, e) || e.unknownSize || e.End() > parent.End() || !child(e))
            return false;
    }
    return true;
}

bool ReadVideo(const ByteSource& file, const Element& video, Track& track)
{
    return ForEachChild(file, video, [&](const Element& e) {
        track.frameRate = track.frameRate || e.id == kFrameRate;
        return true;
    });
}

bool ReadTrack(const ByteSource& file, const Element& entry, Track& track)
{
    return ForEachChild(file, entry, [&](const Element& e) {
        switch (e.id) {
        case kTrackNumber: return ebml::ReadUnsigned(file, e, track.number);
        case kTrackType: return ebml::ReadUnsigned(file, e, track.type);
        case kCodecId:
            track.hasCodecId = true;
            return ebml::ReadString(file, e, kMaxCodecId, track.codecId);
        case kDefaultDuration: return ebml::ReadUnsigned(file, e, track.defaultDuration);
        case kTrackTimestampScale: return ebml::ReadFloat(file, e, track.timeScale);
        case kCodecDelay: return ebml::ReadUnsigned(file, e, track.codecDelay);
        case kContentEncodings: track.encoded = true; return true;
        case kVideo: return ReadVideo(file, e, track);
        default: return true;
        }
    });
}

bool ReadTracks(const ByteSource& file, const Element& tracks, SegmentHead& head)
{
    return ForEachChild(file, tracks, [&](const Element& e) {
        if (e.id != kTrackEntry)
            return true;
        if (head.tracks.size() >= kMaxTracks)
            return false;
        Track track;
        if (!ReadTrack(file, e, track) || !std::isfinite(track.timeScale))
            return false;
        // As libavformat takes a scale too small to be meant.
        if (track.timeScale < 0.01)
            track.timeScale = 1.0;
        head.tracks.push_back(track);
        return true;
    });
}

bool ReadInfo(const ByteSource& file, const Element& info, SegmentHead& head)
{
    return ForEachChild(file, info, [&](const Element& e) {
        return e.id != kTimestampScale || ebml::ReadUnsigned(file, e, head.timestampScale);
    });
}

}  // namespace

bool ReadSegmentHead(const ByteSource& file, SegmentHead& head)
{
    Element header, segment;
    if (!ebml::ReadElement(file, 0, header) || header.id != kEbmlHeader || header.unknownSize ||
        header.End() > file.Size() || !ebml::ReadElement(file, header.End(), segment) || segment.id != kSegment)
        return false;
    head.sizeKnown = !segment.unknownSize;
    head.end = segment.unknownSize ? file.Size() : segment.End();
    if (head.end > file.Size())
        return false;  // cut short
    bool haveInfo = false, haveTracks = false;
    Element e;
    for (uint64_t at = segment.data; at < head.end; at = e.End()) {
        if (!ebml::ReadElement(file, at, e))
            return false;
        if (e.id == kCluster) {
            head.firstCluster = at;
            if (!head.timestampScale)
                head.timestampScale = 1000000;  // as libavformat takes 0
            return haveInfo && haveTracks;
        }
        if (e.unknownSize || e.End() > head.end)
            return false;
        if (e.id == kInfo) {
            if (haveInfo || !ReadInfo(file, e, head))
                return false;
            haveInfo = true;
        } else if (e.id == kTracks) {
            if (haveTracks || !ReadTracks(file, e, head))
                return false;
            haveTracks = true;
        }
    }
    return false;  // no Cluster
}

std::vector<const Track*> StreamTracks(const SegmentHead& head)
{
    std::vector<const Track*> streams;
    for (const Track& t : head.tracks) {
        if (!t.hasCodecId || t.codecId.empty())
            continue;
        const char first = t.codecId[0];
        const bool fits = (t.type == 1 && first == 'V') || (t.type == 2 && first == 'A') ||
                          ((t.type == 0x11 || t.type == 0x21) && (first == 'D' || first == 'S'));
        if (fits)
            streams.push_back(&t);
    }
    return streams;
}

std::string StreamCodecId(const std::string& path, int streamIndex)
{
    const std::unique_ptr<ByteSource> file = OpenFileBytes(path);
    SegmentHead head;
    if (!file || !ReadSegmentHead(*file, head))
        return {};
    const std::vector<const Track*> tracks = StreamTracks(head);
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= tracks.size())
        return {};
    return tracks[static_cast<size_t>(streamIndex)]->codecId;
}

}  // namespace media::lavf::mkv
