#include "media/lavf/mkv_block_walk.h"

#include "media/lavf/ebml_elements.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace media::lavf::mkv {

namespace {

using ebml::Element;

using ebml::kCluster;
constexpr uint32_t kTimestamp = 0xE7;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kBlockDuration = 0x9B;
constexpr uint32_t kReferenceBlock = 0xFB;

// libavformat takes a block of more than 256 MiB for damage.
constexpr uint64_t kMaxBlock = 0x10000000;

// The elements a Segment holds: in a Cluster of unknown size one of them ends the Cluster.
bool IsSegmentChild(uint32_t id)
{
    switch (id) {
    case kCluster:
    case 0x1549A966:  // Info
    case 0x1654AE6B:  // Tracks
    case 0x1941A469:  // Attachments
    case 0x1043A770:  // Chapters
    case 0x1C53BB6B:  // Cues
    case 0x1254C367:  // Tags
    case 0x114D9B74:  // SeekHead
        return true;
    default:
        return false;
    }
}

// The file read a small window at a time (two where a read crosses a window's end): an
// element's header and a block's header after it are mostly in the window read last.
class WindowedBytes final : public ByteSource {
public:
    explicit WindowedBytes(const ByteSource& file) : m_file(file) {}
    uint64_t Size() const override { return m_file.Size(); }

    bool ReadAt(uint64_t offset, void* out, size_t n) const override
    {
        const uint64_t size = m_file.Size();
        if (offset > size || n > size - offset)
            return false;
        if (n > kWindow / 2)
            return m_file.ReadAt(offset, out, n);
        if (offset < m_at || offset + n > m_at + m_filled) {
            m_at = offset - offset % kWindow;
            const size_t want = offset + n - m_at <= kWindow ? kWindow : 2 * kWindow;
            m_filled = static_cast<size_t>(std::min<uint64_t>(want, size - m_at));
            if (!m_file.ReadAt(m_at, m_page, m_filled)) {
                m_filled = 0;
                return false;
            }
        }
        std::memcpy(out, m_page + (offset - m_at), n);
        return true;
    }

private:
    static constexpr size_t kWindow = 512;
    const ByteSource& m_file;
    mutable uint8_t m_page[2 * kWindow];
    mutable uint64_t m_at = 0;
    mutable size_t m_filled = 0;
};

// Reads the blocks of Clusters through a window of its own on the file (one reader a thread).
class ClusterReader {
public:
    ClusterReader(const ByteSource& file, const SegmentHead& head, const Track& track, uint64_t codecDelayTicks)
        : m_file(file), m_head(head), m_track(track), m_delay(codecDelayTicks)
    {
    }

    // Walks the Cluster `cluster`, appending the track's samples to `out`; `next` is where the
    // Segment's next element begins.
    bool Cluster(const Element& cluster, uint64_t& next, std::vector<Sample>& out)
    {
        if (!cluster.unknownSize && cluster.End() > m_head.end)
            return false;
        const uint64_t end = cluster.unknownSize ? m_head.end : cluster.End();
        m_out = &out;
        m_clusterTime = 0;
        Element e;
        for (uint64_t at = cluster.data; at < end; at = e.End()) {
            if (!ebml::ReadElement(m_file, at, e))
                return false;
            if (cluster.unknownSize && IsSegmentChild(e.id)) {
                next = at;  // a Cluster of unknown size ends where the Segment's next element begins
                return true;
            }
            if (e.unknownSize || e.End() > end)
                return false;
            bool ok = true;
            if (e.id == kTimestamp)
                ok = ebml::ReadUnsigned(m_file, e, m_clusterTime);
            else if (e.id == kSimpleBlock)
                ok = Block(e, false, 0, 0);
            else if (e.id == kBlockGroup)
                ok = Group(e);
            if (!ok)
                return false;
        }
        next = end;
        return true;
    }

private:
    bool Group(const Element& group)
    {
        Element block;
        bool haveBlock = false;
        uint64_t duration = 0, value = 0;
        unsigned references = 0;
        Element e;
        for (uint64_t at = group.data; at < group.End(); at = e.End()) {
            if (!ebml::ReadElement(m_file, at, e) || e.unknownSize || e.End() > group.End())
                return false;
            if (e.id == kBlock) {
                block = e;
                haveBlock = true;
            } else if (e.id == kBlockDuration) {
                if (!ebml::ReadUnsigned(m_file, e, duration))
                    return false;
            } else if (e.id == kReferenceBlock) {
                if (!ebml::ReadUnsigned(m_file, e, value))
                    return false;
                ++references;
            }
        }
        return !haveBlock || Block(block, true, duration, references);
    }

    // One block: a SimpleBlock, or a BlockGroup's Block with its duration and references.
    bool Block(const Element& block, bool grouped, uint64_t blockDuration, unsigned references)
    {
        if (block.size > kMaxBlock)
            return false;
        if (block.size == 0)
            return true;  // no data, no packet
        uint8_t head[11];
        const size_t got = static_cast<size_t>(std::min<uint64_t>(block.size, sizeof head));
        uint64_t number = 0;
        unsigned n = 0;
        if (!m_file.ReadAt(block.data, head, got) || (n = ebml::ParseVint(head, got, 8, number)) == 0)
            return false;
        const auto track = std::find_if(m_head.tracks.begin(), m_head.tracks.end(),
                                        [number](const Track& t) { return t.number == number; });
        if (track == m_head.tracks.end() || block.size - n < 3)
            return false;  // the demuxer takes these for damage
        if (&*track != &m_track)
            return true;
        const auto relative = static_cast<int16_t>(head[n] << 8 | head[n + 1]);
        const uint8_t flags = head[n + 2];
        if (m_track.encoded || (flags & 0x06))
            return false;  // the frame's size (compressed) or frames (laced) are in the data
        if (block.size - n - 3 == 0)
            return true;  // an empty frame makes no packet
        Sample s;
        if (!Timestamp(relative, s.pts))
            return false;
        s.pos = static_cast<int64_t>(block.data);
        if (blockDuration > static_cast<uint64_t>(INT64_MAX))
            blockDuration = INT64_MAX;
        if (blockDuration == 0 && m_track.defaultDuration)
            blockDuration = m_track.defaultDuration / m_head.timestampScale;
        s.duration = static_cast<int64_t>(blockDuration);
        s.key = grouped ? references == 0 : (flags & 0x80) != 0;
        m_out->push_back(s);
        return true;
    }

    // The block's presentation time as the demuxer computes it (unsigned, as it does); none when
    // the block would come before the Cluster's time 0.
    bool Timestamp(int16_t relative, int64_t& pts) const
    {
        pts = AV_NOPTS_VALUE;
        if (m_clusterTime == UINT64_MAX || (relative < 0 && m_clusterTime < static_cast<uint64_t>(-relative)))
            return true;
        const double scaled = static_cast<double>(m_clusterTime) / m_track.timeScale;
        if (!(scaled >= 0 && scaled < 18446744073709551616.0))
            return false;
        const uint64_t ticks = static_cast<uint64_t>(scaled) + static_cast<uint64_t>(int64_t{relative}) - m_delay;
        pts = static_cast<int64_t>(ticks);
        return true;
    }

    WindowedBytes m_file;
    const SegmentHead& m_head;
    const Track& m_track;
    uint64_t m_delay;
    std::vector<Sample>* m_out = nullptr;
    uint64_t m_clusterTime = 0;
};

// The Segment's elements from the first Cluster on: every Cluster, each of known size, in
// order. `listed` false when a Cluster's size is not known (only a walk through its blocks
// finds where it ends), or there are more Clusters than are worth listing.
bool ListClusters(const ByteSource& file, const SegmentHead& head, std::vector<Element>& clusters, bool& listed)
{
    constexpr size_t kMaxListed = size_t{1} << 20;
    listed = false;
    Element e;
    for (uint64_t at = head.firstCluster; at < head.end; at = e.End()) {
        if (!ebml::ReadElement(file, at, e))
            return false;
        if (e.id == kCluster && (e.unknownSize || clusters.size() == kMaxListed))
            return true;
        if (e.unknownSize || e.End() > head.end)
            return false;
        if (e.id == kCluster)
            clusters.push_back(e);
    }
    listed = true;
    return true;
}

// Walks the Segment from its first Cluster, one Cluster after the other.
bool WalkInTurn(const ByteSource& file, const SegmentHead& head, const Track& track, uint64_t codecDelayTicks,
                std::vector<Sample>& samples, const OpenControl& control)
{
    ClusterReader reader(file, head, track, codecDelayTicks);
    PassReport report(control, static_cast<int64_t>(file.Size()));
    Element e;
    for (uint64_t at = head.firstCluster; at < head.end;) {
        if (!report.At(static_cast<int64_t>(at)) || !ebml::ReadElement(file, at, e))
            return false;
        if (e.id == kCluster) {
            if (!reader.Cluster(e, at, samples))
                return false;
        } else {
            if (e.unknownSize || e.End() > head.end)
                return false;
            at = e.End();
        }
    }
    return true;
}

// Walks `clusters` on up to `workers` threads: each block's header depends on the one before,
// so reads wait one after the other within a Cluster, and only several Clusters at once keep
// the disk busy.
bool WalkAtOnce(const ByteSource& file, const SegmentHead& head, const Track& track, uint64_t codecDelayTicks,
                const std::vector<Element>& clusters, unsigned workers, std::vector<Sample>& samples,
                const OpenControl& control)
{
    std::vector<std::vector<Sample>> parts(clusters.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // How far the walk has come: the first Cluster's start, and the bytes of the Clusters walked.
    std::mutex reportMutex;
    PassReport report(control, static_cast<int64_t>(file.Size()));
    uint64_t walked = head.firstCluster;
    const auto work = [&] {
        try {
            ClusterReader reader(file, head, track, codecDelayTicks);
            for (size_t i = next++; i < clusters.size() && !failed; i = next++) {
                uint64_t after = 0;
                if (!reader.Cluster(clusters[i], after, parts[i]))
                    failed = true;
                std::lock_guard lock(reportMutex);
                walked += clusters[i].End() - clusters[i].at;
                if (!report.At(static_cast<int64_t>(walked)))
                    failed = true;
            }
        } catch (const std::exception&) {
            failed = true;  // out of memory
        }
    };
    {
        std::vector<std::jthread> helpers;
        const size_t count = std::min<size_t>(workers, clusters.size());
        try {
            for (size_t t = 1; t < count; ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started and this one share the Clusters.
        }
        work();
    }
    if (failed)
        return false;
    size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    samples.reserve(total);
    for (const auto& part : parts)
        samples.insert(samples.end(), part.begin(), part.end());
    return true;
}

}  // namespace

bool WalkBlocks(const ByteSource& file, const SegmentHead& head, const Track& track, uint64_t codecDelayTicks,
                std::vector<Sample>& samples, const OpenControl& control, unsigned workers)
{
    samples.clear();
    std::vector<Element> clusters;
    bool listed = false;
    if (!ListClusters(file, head, clusters, listed))
        return false;
    const bool walked = !listed || workers < 2 || clusters.size() < 2
                            ? WalkInTurn(file, head, track, codecDelayTicks, samples, control)
                            : WalkAtOnce(file, head, track, codecDelayTicks, clusters, workers, samples, control);
    // Bytes after a Segment of known size: libavformat looks for more there.
    return walked && (!head.sizeKnown || head.end == file.Size());
}

}  // namespace media::lavf::mkv
