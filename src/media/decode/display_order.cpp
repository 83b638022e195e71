/*
 * Turns a decoder's output into display slots, emitted as runs of Picture, Repeat or Missing
 * slots. Pictures carry their chunk index as a tag, and gaps between chunks read become null
 * ranges that are placed as Repeat slots. SyncPoints supplies the region starts: either every
 * chunk, or the sorted keyframes with 0 added. DisplayOrder fills slots region by region and
 * records an entry for each region it enters. The expected order of calls is Restart, then
 * ChunkRead and Picture as data arrives, then End. Items before the sync chunk are dropped as
 * pre-roll, and nothing at or beyond the limit is emitted.
 */
#include "media/decode/display_order.h"

#include <algorithm>

namespace media::decode {

SyncPoints SyncPoints::EveryChunk() { return SyncPoints(); }

// 0 is always kept as a start, and the list ends up sorted with duplicates and negatives removed.
// That is why Floor's upper_bound always has an element at or below any positive chunk.
SyncPoints SyncPoints::At(std::vector<int64_t> keyframes)
{
    SyncPoints s;
    s.m_every = false;
    keyframes.push_back(0);
    std::sort(keyframes.begin(), keyframes.end());
    keyframes.erase(std::unique(keyframes.begin(), keyframes.end()), keyframes.end());
    keyframes.erase(std::remove_if(keyframes.begin(), keyframes.end(), [](int64_t k) { return k < 0; }),
                    keyframes.end());
    s.m_starts = std::move(keyframes);
    return s;
}

// For example, with starts {0, 30, 60} and chunk 45, upper_bound lands on 60, so the result is 30.
int64_t SyncPoints::Floor(int64_t chunk) const
{
    if (chunk <= 0)
        return 0;
    if (m_every)
        return chunk;
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), chunk);
    return *(it - 1);
}

// Returns the first start after chunk, or int64 max when there is none. When every chunk is a
// start the answer is chunk + 1, with anything below -1 treated as -1, so Next(-5) is 0.
int64_t SyncPoints::Next(int64_t chunk) const
{
    if (m_every)
        return std::max<int64_t>(chunk, -1) + 1;
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), chunk);
    return it == m_starts.end() ? std::numeric_limits<int64_t>::max() : *it;
}

// With starts {0, 30, 60}, Previous(30) is 0 and Previous(45) is 30, because lower_bound finds 60
// and the start before it is taken.
int64_t SyncPoints::Previous(int64_t regionStart) const
{
    if (regionStart <= 0)
        return 0;
    if (m_every)
        return regionStart - 1;
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), regionStart);
    return it == m_starts.begin() ? 0 : *(it - 1);
}

// Returns the position of regionStart among the starts, or -1 if it is not a start; when every
// chunk is a start, it is the chunk itself.
int64_t SyncPoints::Ordinal(int64_t regionStart) const
{
    if (m_every)
        return regionStart;
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), regionStart);
    if (it == m_starts.end() || *it != regionStart)
        return -1;
    return it - m_starts.begin();
}

DisplayOrder::DisplayOrder(SyncPoints sync, int64_t limit) : m_sync(std::move(sync)), m_limit(limit) {}

// Both arguments are clamped to 0. m_lastRead starts one below firstChunk, so a first
// ChunkRead(firstChunk) leaves no null range, and slot counting begins at the sync chunk.
void DisplayOrder::Restart(int64_t syncChunk, int64_t firstChunk)
{
    m_syncChunk = std::max<int64_t>(0, syncChunk);
    m_firstChunk = std::max<int64_t>(0, firstChunk);
    m_synced = false;
    m_regionStart = -1;
    m_counter = m_syncChunk;
    m_lastRead = m_firstChunk - 1;
    m_nulls.clear();
    m_entries.clear();
}

// For example, with lastRead 4, ChunkRead(7) adds the null range [5, 7), or extends a range that
// ends at 5. A repeated or earlier chunk adds nothing and does not lower lastRead.
void DisplayOrder::ChunkRead(int64_t chunk)
{
    if (chunk > m_lastRead + 1) {
        if (!m_nulls.empty() && m_nulls.back().end == m_lastRead + 1)
            m_nulls.back().end = chunk;
        else
            m_nulls.push_back({m_lastRead + 1, chunk});
    }
    m_lastRead = std::max(m_lastRead, chunk);
}

void DisplayOrder::Picture(int64_t tag, std::vector<SlotRun>& out)
{
    EmitNullsBefore(tag, out);
    Place(tag, 1, SlotKind::Picture, out);
}

// Reading is extended to totalChunks so the unread tail becomes a null range; every null range
// still held is then placed.
void DisplayOrder::End(std::vector<SlotRun>& out, int64_t totalChunks)
{
    if (totalChunks > m_lastRead + 1)
        ChunkRead(totalChunks);  // as if one more chunk followed the trailing null chunks
    EmitNullsBefore(std::numeric_limits<int64_t>::max(), out);
}

std::vector<RegionEntry> DisplayOrder::TakeRegionEntries()
{
    std::vector<RegionEntry> taken;
    taken.swap(m_entries);
    return taken;
}

// Places, as Repeat slots, the null ranges that begin before tag, cutting them off at tag. A range
// that crosses tag keeps its remainder at the front for later. Ranges stay in ascending order
// because ChunkRead only appends past lastRead.
void DisplayOrder::EmitNullsBefore(int64_t tag, std::vector<SlotRun>& out)
{
    size_t done = 0;
    for (; done < m_nulls.size() && m_nulls[done].first < tag; ++done) {
        Range& r = m_nulls[done];
        const int64_t end = std::min(r.end, tag);
        Place(r.first, end - r.first, SlotKind::Repeat, out);
        if (end < r.end) {
            r.first = end;
            break;
        }
    }
    m_nulls.erase(m_nulls.begin(), m_nulls.begin() + static_cast<std::ptrdiff_t>(done));
}

// Until the first placement after Restart, an item wholly before the sync chunk is dropped and one
// that crosses it is trimmed. For example, with sync chunk 10, tag 8 and count 5 become tag 10 and
// count 3.
void DisplayOrder::Place(int64_t tag, int64_t count, SlotKind kind, std::vector<SlotRun>& out)
{
    if (count <= 0)
        return;
    if (!m_synced) {
        if (tag + count <= m_syncChunk)
            return;  // pre-roll
        if (tag < m_syncChunk) {
            count -= m_syncChunk - tag;
            tag = m_syncChunk;
        }
        m_synced = true;
        m_counter = m_syncChunk;
        m_regionStart = -1;
    }
    if (!m_sync.EveryChunkStarts()) {
        // The run is split at region starts so that each piece lies within a single region.
        while (count > 0) {
            const int64_t n = std::min(count, m_sync.Next(tag) - tag);
            PlaceInRegion(tag, n, kind, out);
            tag += n;
            count -= n;
        }
        return;
    }
    // A region per chunk: the frame index is the tag; a run of null chunks fills its own span.
    if (tag <= m_regionStart) {
        const int64_t late = m_regionStart - tag + 1;
        if (late >= count)
            return;
        tag += late;
        count -= late;
    }
    // Slots skipped between the counter and tag are filled as Missing.
    if (m_counter < tag)
        Emit(m_counter, tag - m_counter, SlotKind::Missing, out);
    Emit(tag, count, kind, out);
    m_counter = tag + count;
    m_regionStart = tag + count - 1;
}

void DisplayOrder::PlaceInRegion(int64_t tag, int64_t count, SlotKind kind, std::vector<SlotRun>& out)
{
    // The region is the start at or below tag, but never below the sync chunk. Entering a newer
    // region fills Missing slots up to its start and records an entry saying whether a picture of
    // the region's own first chunk opens it.
    const int64_t region = std::max(m_sync.Floor(tag), m_syncChunk);
    if (region > m_regionStart) {
        // The region is marked continuous when a region was already entered since syncing, or when
        // reading began before this region's start.
        const bool continuous = m_regionStart >= 0 || m_firstChunk < region;
        if (m_counter < region)
            Emit(m_counter, region - m_counter, SlotKind::Missing, out);
        m_counter = std::max(m_counter, region);
        m_regionStart = region;
        m_entries.push_back({region, kind == SlotKind::Picture && tag == region, continuous});
    } else if (region < m_regionStart) {
        return;  // an item of a region already left: no index for it
    }
    const int64_t next = m_sync.Next(region);
    // A region gets at most as many slots as it spans chunks, counted from the counter, and any
    // excess is dropped; the last region is unbounded. For example, with region 30, next 60,
    // counter 58 and count 5, n is 2.
    const int64_t room = next == std::numeric_limits<int64_t>::max() ? count : next - m_counter;
    const int64_t n = std::min(count, room);
    if (n > 0) {
        Emit(m_counter, n, kind, out);
        m_counter += n;
    }
}

void DisplayOrder::Emit(int64_t display, int64_t count, SlotKind kind, std::vector<SlotRun>& out)
{
    // Slots at or beyond the limit are cut off. A Repeat or Missing run joins the previous run of
    // the same kind when it follows directly, while each Picture gets its own run.
    if (display >= m_limit || count <= 0)
        return;
    count = std::min(count, m_limit - display);
    if (!out.empty() && kind != SlotKind::Picture && out.back().kind == kind &&
        out.back().display + out.back().count == display) {
        out.back().count += count;
        return;
    }
    out.push_back({display, count, kind});
}

}  // namespace media::decode
