/*
 * Parses a moov held in memory for one track's sample tables and the movie's trex defaults. Moov
 * wraps the bytes with helpers that demand exactly one child of a type, or at most one.
 * ReadMovieBox finds the single trak whose tkhd carries the asked track_ID. ReadTrak then descends
 * through edts/elst, mdia, minf, dinf/dref and stbl. ReadStbl reads sizes, chunk offsets and chunk
 * runs, places every sample from them, and reads the ctts last, because its offsets are written
 * onto the samples already placed. Any table the reader cannot follow exactly fails the whole
 * read.
 */
#include "media/lavf/mp4_track_tables.h"

#include "media/lavf/mp4_boxes.h"

#include <algorithm>
#include <climits>

namespace media::lavf::mp4 {

namespace {

constexpr uint32_t kTrak = BoxType("trak");
constexpr uint32_t kMvex = BoxType("mvex");
constexpr uint32_t kTrex = BoxType("trex");
constexpr uint32_t kTkhd = BoxType("tkhd");
constexpr uint32_t kEdts = BoxType("edts");
constexpr uint32_t kElst = BoxType("elst");
constexpr uint32_t kMdia = BoxType("mdia");
constexpr uint32_t kMinf = BoxType("minf");
constexpr uint32_t kDinf = BoxType("dinf");
constexpr uint32_t kDref = BoxType("dref");
constexpr uint32_t kAlis = BoxType("alis");
constexpr uint32_t kStbl = BoxType("stbl");
constexpr uint32_t kStsd = BoxType("stsd");
constexpr uint32_t kStsz = BoxType("stsz");
constexpr uint32_t kStz2 = BoxType("stz2");
constexpr uint32_t kStco = BoxType("stco");
constexpr uint32_t kCo64 = BoxType("co64");
constexpr uint32_t kStsc = BoxType("stsc");
constexpr uint32_t kCtts = BoxType("ctts");

// The largest sample the demuxer indexes.
constexpr uint32_t kMaxSampleSize = 0x3FFFFFFF;

// Holds the moov's bytes both as text, for slicing fields, and as a byte source, for box reads. It
// also keeps the file size that bounds counts.
class Moov {
public:
    Moov(std::string_view bytes, uint64_t fileSize) : m_text(bytes), m_bytes(bytes), m_fileSize(fileSize) {}

    const ByteSource& Bytes() const { return m_bytes; }
    Fields FieldsOf(const Box& box) const { return Fields(m_text.substr(box.payload, box.PayloadSize())); }
    uint64_t FileSize() const { return m_fileSize; }

    // The one child of `parent` of type `type`. False when there is none, more than one, or the
    // children are malformed.
    bool Only(const Box& parent, uint32_t type, Box& child) const
    {
        // CountChildren must see exactly one before FindChild fetches it, so a duplicate child
        // fails rather than being passed over.
        return CountChildren(m_bytes, parent, type) == 1 && FindChild(m_bytes, parent, type, child);
    }
    // At most one: `present` says whether there is.
    bool Optional(const Box& parent, uint32_t type, Box& child, bool& present) const
    {
        const int count = CountChildren(m_bytes, parent, type);
        present = count == 1;
        // No child succeeds with `present` false and `child` untouched; any count other than 0 or
        // 1 fails.
        return count == 0 || (count == 1 && FindChild(m_bytes, parent, type, child));
    }

private:
    std::string_view m_text;
    MemoryBytes m_bytes;
    uint64_t m_fileSize;
};

struct ChunkRun {
    uint32_t first = 0;       // 1-based chunk number
    uint32_t perChunk = 0;    // samples a chunk
};

// stsz or stz2: every sample's size.
bool ReadSizes(const Moov& moov, const Box& stbl, std::vector<uint32_t>& sizes, uint32_t& constant, uint32_t& count)
{
    Box stsz, stz2;
    bool hasStsz = false, hasStz2 = false;
    // Exactly one of stsz and stz2 must be present; both, or neither, fails.
    if (!moov.Optional(stbl, kStsz, stsz, hasStsz) || !moov.Optional(stbl, kStz2, stz2, hasStz2) ||
        hasStsz == hasStz2)
        return false;
    Fields f = moov.FieldsOf(hasStsz ? stsz : stz2);
    f.U32();  // version, flags
    unsigned bits = 32;
    constant = 0;
    if (hasStsz) {
        // A nonzero constant size in stsz means every sample has that size and no per-sample table
        // follows.
        constant = f.U32();
    } else {
        // stz2 has three reserved bytes before its one-byte field width.
        f.U24();
        bits = f.U8();
    }
    count = f.U32();
    if (!f.Ok())
        return false;
    // With a constant size, `sizes` stays empty and all samples must fit the file: a 1000-byte
    // file with constant 100 allows at most 10.
    if (constant)
        return count <= moov.FileSize() / constant;  // each of them is in the file
    if (bits != 4 && bits != 8 && bits != 16 && bits != 32)
        return false;
    // Rounded up to whole bytes: 5 samples of 4 bits need 3 bytes.
    if ((uint64_t{count} * bits + 7) / 8 > f.Left())
        return false;
    sizes.resize(count);
    uint32_t pending = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Two 4-bit sizes share a byte, high nibble first: byte 0x3A gives 3, then 10.
        if (bits == 4) {
            if (i % 2 == 0)
                pending = f.U8();
            sizes[i] = i % 2 == 0 ? pending >> 4 : pending & 0x0F;
        } else {
            // Big-endian 16-bit size, built from two single bytes.
            if (bits == 16) {
                const uint32_t high = f.U8();
                sizes[i] = high << 8 | f.U8();
            } else {
                sizes[i] = bits == 8 ? f.U8() : f.U32();
            }
        }
    }
    return f.Ok();
}

// stco or co64: where each chunk begins.
bool ReadChunks(const Moov& moov, const Box& stbl, std::vector<int64_t>& chunks)
{
    Box stco, co64;
    bool hasStco = false, hasCo64 = false;
    if (!moov.Optional(stbl, kStco, stco, hasStco) || !moov.Optional(stbl, kCo64, co64, hasCo64) ||
        hasStco == hasCo64)
        return false;
    Fields f = moov.FieldsOf(hasStco ? stco : co64);
    f.U32();
    const uint32_t count = f.U32();
    // stco offsets are 32-bit and co64 offsets are 64-bit.
    const unsigned width = hasStco ? 4 : 8;
    if (!f.Ok() || uint64_t{count} * width > f.Left())
        return false;
    chunks.resize(count);
    for (int64_t& at : chunks) {
        const uint64_t value = hasStco ? f.U32() : f.U64();
        // Positions are kept as int64, so an offset above INT64_MAX fails.
        if (value > static_cast<uint64_t>(INT64_MAX))
            return false;
        at = static_cast<int64_t>(value);
    }
    return f.Ok();
}

// stsc: how many samples each run of chunks holds, all of the one sample description.
bool ReadChunkRuns(const Moov& moov, const Box& stbl, uint32_t chunkCount, std::vector<ChunkRun>& runs)
{
    Box stsc;
    if (!moov.Only(stbl, kStsc, stsc))
        return false;
    Fields f = moov.FieldsOf(stsc);
    f.U32();
    const uint32_t count = f.U32();
    if (!f.Ok() || uint64_t{count} * 12 > f.Left())
        return false;
    runs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        ChunkRun& r = runs[i];
        r.first = f.U32();
        r.perChunk = f.U32();
        const uint32_t description = f.U32();
        // The first run must start at chunk 1, and later runs at strictly larger chunks. Each run
        // holds 1 to INT_MAX samples a chunk, all of description 1.
        const bool ordered = i == 0 ? r.first == 1 : r.first > runs[i - 1].first;
        if (!ordered || r.perChunk < 1 || r.perChunk > INT_MAX || description != 1)
            return false;
    }
    // The last run must start at a chunk that exists. An empty stsc passes here, and PlaceSamples
    // then fails it when there are samples.
    return f.Ok() && (runs.empty() || runs.back().first <= chunkCount);
}

// ctts, as the demuxer reads it: entries with a count of 0 or less are left out; an offset
// beyond 2^28 before the last two entries drops the table; the largest negative offset before
// the last two entries is the shift of the decode times. Expanded to one offset a sample.
bool ReadOffsets(const Moov& moov, const Box& stbl, TrackTables& track)
{
    Box ctts;
    bool present = false;
    if (!moov.Optional(stbl, kCtts, ctts, present))
        return false;
    if (!present)
        return true;
    Fields f = moov.FieldsOf(ctts);
    f.U32();
    const uint32_t entries = f.U32();
    if (!f.Ok() || uint64_t{entries} * 8 > f.Left())
        return false;
    std::vector<std::pair<uint32_t, int32_t>> runs;
    for (uint32_t i = 0; i < entries; ++i) {
        // Read as signed, so a count above INT32_MAX is taken as negative and skipped.
        const auto count = static_cast<int32_t>(f.U32());
        auto offset = static_cast<int32_t>(f.U32());
        if (count <= 0)
            continue;
        runs.emplace_back(static_cast<uint32_t>(count), offset);
        // With 5 entries, only indices 0 to 2 face the range check and feed the shift; the last
        // two are exempt from both.
        const bool beforeLastTwo = uint64_t{i} + 2 < entries;
        if (beforeLastTwo && (offset < -(1 << 28) || offset > (1 << 28))) {
            runs.clear();  // the demuxer takes the table for damaged and drops it
            break;
        }
        if (beforeLastTwo && offset < 0) {
            // Negating INT32_MIN would overflow, so it is taken as INT32_MIN + 1.
            if (offset == INT32_MIN)
                ++offset;
            track.dtsShift = std::max(track.dtsShift, -offset);
        }
    }
    if (!f.Ok())
        return false;
    if (runs.empty())
        return true;
    const size_t count = track.samples.size();
    if (count == 0)
        return false;  // the demuxer keeps such a table unexpanded
    size_t at = 0;
    // Runs fill samples in decode order. Counts past the last sample are dropped, so a ctts
    // covering more samples than exist still passes.
    for (const auto& [n, offset] : runs) {
        for (uint32_t i = 0; i < n && at < count; ++i)
            track.samples[at++].offset = offset;
    }
    if (at < count)
        return false;  // a table that leaves samples out is followed differently after an edit
    track.offsets = true;
    return true;
}

// Where each sample is, chunk by chunk, as the demuxer indexes them.
bool PlaceSamples(const std::vector<int64_t>& chunks, const std::vector<ChunkRun>& runs,
                  const std::vector<uint32_t>& sizes, uint32_t constant, uint32_t count, TrackTables& track)
{
    // Samples cannot be placed without any stsc entry.
    if (runs.empty() && count)
        return false;
    track.samples.reserve(count);
    size_t run = 0;
    for (size_t chunk = 0; chunk < chunks.size() && !runs.empty(); ++chunk) {
        // Chunk index `chunk` is 0-based while `first` is 1-based. With runs starting at 1 and 3,
        // chunks 0 and 1 use run 0 and chunk 2 onward uses run 1.
        while (run + 1 < runs.size() && chunk + 1 == runs[run + 1].first)
            ++run;
        // Within a chunk, samples sit back to back from the chunk's offset.
        int64_t at = chunks[chunk];
        for (uint32_t j = 0; j < runs[run].perChunk; ++j) {
            // Chunks that hold more samples than the size table counts fail here; fewer fail at
            // the end.
            if (track.samples.size() >= count)
                return false;
            const uint32_t size = constant ? constant : sizes[track.samples.size()];
            // A size above kMaxSampleSize fails, as does a position that would pass INT64_MAX once
            // the size is added.
            if (size > kMaxSampleSize || at > INT64_MAX - size)
                return false;
            StoredSample s;
            s.pos = at;
            s.size = size;
            track.samples.push_back(s);
            at += size;
        }
    }
    return track.samples.size() == count;
}

// A data reference the demuxer would follow out of the file (a Mac alias with a path).
bool RefersElsewhere(const Moov& moov, const Box& minf, bool& elsewhere)
{
    elsewhere = false;
    Box dinf, dref;
    bool hasDinf = false, hasDref = false;
    if (!moov.Optional(minf, kDinf, dinf, hasDinf) || (hasDinf && !moov.Optional(dinf, kDref, dref, hasDref)))
        return false;
    if (!hasDref)
        return true;
    Box entry;
    // Entries begin 8 bytes into the payload, past dref's version, flags and entry count.
    for (uint64_t at = dref.payload + 8; at <= dref.end && dref.end - at >= 8; at = entry.end) {
        if (!ReadBox(moov.Bytes(), at, dref.end, entry))
            return false;
        // Only alis entries whose whole box exceeds 150 bytes set `elsewhere`; once set, it stays
        // set through the later entries.
        elsewhere = elsewhere || (entry.type == kAlis && entry.end - entry.at > 150);
    }
    return true;
}

bool ReadStbl(const Moov& moov, const Box& stbl, TrackTables& track)
{
    Box stsd;
    if (!moov.Only(stbl, kStsd, stsd))
        return false;
    Fields descriptions = moov.FieldsOf(stsd);
    descriptions.U32();
    // The stsd must hold exactly one sample description.
    if (descriptions.U32() != 1 || !descriptions.Ok())
        return false;
    std::vector<uint32_t> sizes;
    uint32_t constant = 0, count = 0;
    std::vector<int64_t> chunks;
    std::vector<ChunkRun> runs;
    // The order matters: PlaceSamples needs the sizes, chunks and runs, and ReadOffsets writes
    // onto the samples PlaceSamples made.
    return ReadSizes(moov, stbl, sizes, constant, count) && ReadChunks(moov, stbl, chunks) &&
           ReadChunkRuns(moov, stbl, static_cast<uint32_t>(chunks.size()), runs) &&
           PlaceSamples(chunks, runs, sizes, constant, count, track) && ReadOffsets(moov, stbl, track);
}

// The track_ID of a trak; 0 when it has no readable tkhd.
uint32_t TrackIdOf(const Moov& moov, const Box& trak)
{
    Box tkhd;
    if (!moov.Only(trak, kTkhd, tkhd))
        return 0;
    Fields f = moov.FieldsOf(tkhd);
    // Version 1 has 64-bit creation and modification times, version 0 has 32-bit ones.
    const uint8_t version = f.U8();
    f.U24();
    f.Skip(version == 1 ? 16 : 8);  // creation and modification times
    const uint32_t id = f.U32();
    return f.Ok() ? id : 0;
}

bool ReadTrak(const Moov& moov, const Box& trak, TrackTables& track)
{
    Box edts, elst, mdia, minf, stbl;
    bool hasEdts = false, hasElst = false, elsewhere = false;
    if (!moov.Optional(trak, kEdts, edts, hasEdts) || (hasEdts && !moov.Optional(edts, kElst, elst, hasElst)))
        return false;
    if (hasElst) {
        Fields f = moov.FieldsOf(elst);
        f.U32();
        // True only for an elst that reads at least one entry.
        track.editList = f.U32() > 0 && f.Ok();
    }
    // A data reference out of the file fails the track, just as malformed boxes do.
    return moov.Only(trak, kMdia, mdia) && moov.Only(mdia, kMinf, minf) && RefersElsewhere(moov, minf, elsewhere) &&
           !elsewhere && moov.Only(minf, kStbl, stbl) && ReadStbl(moov, stbl, track);
}

bool ReadExtends(const Moov& moov, const Box& mvex, std::vector<FragmentDefaults>& extends)
{
    Box trex;
    // Children other than trex are skipped; a malformed box fails the whole mvex.
    for (uint64_t at = mvex.payload; mvex.end - at >= 8; at = trex.end) {
        if (!ReadBox(moov.Bytes(), at, mvex.end, trex))
            return false;
        if (trex.type != kTrex)
            continue;
        Fields f = moov.FieldsOf(trex);
        f.U32();
        FragmentDefaults d;
        d.trackId = f.U32();
        d.description = f.U32();
        d.duration = f.U32();
        d.size = f.U32();
        d.flags = f.U32();
        if (!f.Ok())
            return false;
        // Every trex is kept, duplicates included, in file order.
        extends.push_back(d);
    }
    return true;
}

}  // namespace

bool ReadMovieBox(std::string_view bytes, uint64_t fileSize, uint32_t trackId, MovieBox& out)
{
    const Moov moov(bytes, fileSize);
    Box root, child;
    // A track_ID of 0 is never looked up.
    if (trackId == 0 || !ReadBox(moov.Bytes(), 0, bytes.size(), root) || root.type != kMoov)
        return false;
    int found = 0;
    for (uint64_t at = root.payload; root.end - at >= 8; at = child.end) {
        if (!ReadBox(moov.Bytes(), at, root.end, child))
            return false;
        if (child.type == kTrak && TrackIdOf(moov, child) == trackId) {
            // A second trak with the same ID fails, as does any error in the matching one. Other
            // traks are read no further than their tkhd.
            if (found++ || !ReadTrak(moov, child, out.track))
                return false;
        } else if (child.type == kMvex && !ReadExtends(moov, child, out.extends)) {
            return false;
        }
    }
    // Succeeds only when exactly one trak matched; every mvex's trex entries are gathered
    // together.
    return found == 1;
}

}  // namespace media::lavf::mp4
