/*
 * Walks a moof box's traf children for one track's samples. Each tfhd fills the shared Fragment
 * with the track, base offset, sample description and default size. Each later trun of the asked
 * track appends samples placed back to back from that base plus the run's data offset. The
 * Fragment lives across every traf of the moof, so the implicit base (where this track's last run
 * ended) carries from one traf to the next, and a run of any other track marks it unknown. A trun
 * before its traf's tfhd, or any failed read, fails the whole moof.
 */
#include "media/lavf/mp4_fragments.h"

#include "media/lavf/mp4_boxes.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace media::lavf::mp4 {

namespace {

constexpr uint32_t kTraf = BoxType("traf");
constexpr uint32_t kTfhd = BoxType("tfhd");
constexpr uint32_t kTrun = BoxType("trun");

// tfhd flags
constexpr uint32_t kBaseDataOffset = 0x000001;
constexpr uint32_t kDescription = 0x000002;
constexpr uint32_t kDefaultDuration = 0x000008;
constexpr uint32_t kDefaultSize = 0x000010;
constexpr uint32_t kDefaultFlags = 0x000020;
constexpr uint32_t kBaseIsMoof = 0x020000;
// trun flags
constexpr uint32_t kDataOffset = 0x000001;
constexpr uint32_t kFirstFlags = 0x000004;
constexpr uint32_t kSampleDuration = 0x000100;
constexpr uint32_t kSampleSize = 0x000200;
constexpr uint32_t kSampleFlags = 0x000400;
constexpr uint32_t kSampleOffset = 0x000800;

// The state the demuxer keeps through one moof.
struct Fragment {
    bool header = false;      // a tfhd in the current traf
    uint32_t trackId = 0;
    uint64_t base = 0;        // the base data offset
    uint32_t description = 0;
    uint32_t size = 0;        // default sample size
    uint64_t implicit = 0;    // where the last run's data ended
    bool implicitKnown = true;  // no run of another track since (which the demuxer may read)
};

// Duration and flags fields are only read past. Description and size come from the tfhd when its
// flags carry them, otherwise from the first trex of the same track. A track_ID of 0, or one with
// no trex, fails.
bool ReadHeader(Fields f, uint64_t moofOffset, uint32_t ours, const std::vector<FragmentDefaults>& extends,
                Fragment& frag)
{
    // The top byte is the box version; the flags are the low 24 bits.
    const uint32_t flags = f.U32() & 0xFFFFFF;
    const uint32_t trackId = f.U32();
    const auto defaults = std::find_if(extends.begin(), extends.end(),
                                       [trackId](const FragmentDefaults& d) { return d.trackId == trackId; });
    if (!f.Ok() || trackId == 0 || defaults == extends.end())
        return false;
    // An explicit base offset wins over the moof flag; only when neither is set is the end of the
    // previous run used.
    if (flags & kBaseDataOffset) {
        frag.base = f.U64();
    } else if (flags & kBaseIsMoof) {
        frag.base = moofOffset;
    } else {
        // Follows the data of the run before, which the demuxer may or may not have read when
        // it is another track's.
        if (trackId == ours && !frag.implicitKnown)
            return false;
        frag.base = frag.implicit;
    }
    frag.description = flags & kDescription ? f.U32() : defaults->description;
    if (flags & kDefaultDuration)
        f.U32();
    frag.size = flags & kDefaultSize ? f.U32() : defaults->size;
    if (flags & kDefaultFlags)
        f.U32();
    frag.trackId = trackId;
    frag.header = true;
    return f.Ok();
}

// Per-sample fields follow the flags in a fixed order: duration, size, flags, then composition
// offset. Only fields that are present are read. Only sample description 1 is accepted. On success
// `frag.implicit` is where the run's data ends, for a following tfhd without a base.
bool ReadRun(Fields f, uint64_t fileSize, Fragment& frag, std::vector<StoredSample>& samples, int32_t& dtsShift)
{
    const uint32_t flags = f.U32() & 0xFFFFFF;
    const uint32_t entries = f.U32();
    const auto dataOffset = flags & kDataOffset ? static_cast<int32_t>(f.U32()) : 0;
    if (flags & kFirstFlags)
        f.U32();
    if (!f.Ok() || frag.description != 1)
        return false;
    if (entries == 0)
        return true;
    // Each of the four per-sample flags in 0xF00 adds a 4-byte field, e.g. flags 0x300 (duration
    // and size) give 8 bytes a sample.
    const unsigned perSample = 4 * static_cast<unsigned>(std::popcount(flags & 0xF00));
    // Every sample holds a byte at least, in the file.
    if (entries > fileSize || uint64_t{entries} * perSample > f.Left())
        return false;
    // The data offset is signed and added in two's complement: base 1000 with offset -8 gives 992.
    uint64_t at = frag.base + static_cast<uint64_t>(static_cast<int64_t>(dataOffset));
    samples.reserve(samples.size() + entries);
    for (uint32_t i = 0; i < entries; ++i) {
        StoredSample s;
        s.size = frag.size;
        if (flags & kSampleDuration)
            f.U32();
        if (flags & kSampleSize)
            s.size = f.U32();
        if (flags & kSampleFlags)
            f.U32();
        if (flags & kSampleOffset)
            s.offset = static_cast<int32_t>(f.U32());
        if (s.offset < 0) {
            // Negating INT32_MIN would overflow, so it counts as INT32_MIN + 1; dtsShift keeps the
            // largest magnitude seen.
            const int32_t offset = s.offset == INT32_MIN ? s.offset + 1 : s.offset;
            dtsShift = std::max(dtsShift, -offset);
        }
        // An empty sample fails the run, as does a position that would pass INT64_MAX once its
        // size is added.
        if (s.size == 0 || at > static_cast<uint64_t>(INT64_MAX) - s.size)
            return false;
        s.pos = static_cast<int64_t>(at);
        samples.push_back(s);
        at += s.size;
    }
    // This track's own run makes the end known again, even after another track's run cleared it.
    frag.implicit = at;
    frag.implicitKnown = true;
    return f.Ok();
}

}  // namespace

bool ReadMovieFragment(std::string_view moof, uint64_t moofAt, uint64_t fileSize, uint32_t trackId,
                       const std::vector<FragmentDefaults>& extends, std::vector<StoredSample>& samples,
                       int32_t& dtsShift)
{
    const MemoryBytes bytes(moof);
    Box root, traf, child;
    if (!ReadBox(bytes, 0, moof.size(), root) || root.type != kMoof)
        return false;
    // The demuxer takes the moof to begin 8 bytes before its payload, whatever its header.
    const uint64_t moofOffset = moofAt + root.payload - 8;
    Fragment frag;
    // Before any run, a tfhd with no base takes the moof's start.
    frag.implicit = moofOffset;
    const auto fields = [&](const Box& b) { return Fields(moof.substr(b.payload, b.PayloadSize())); };
    // Stops when fewer than 8 bytes, a box header, are left.
    for (uint64_t at = root.payload; root.end - at >= 8; at = traf.end) {
        if (!ReadBox(bytes, at, root.end, traf))
            return false;
        if (traf.type != kTraf)
            continue;
        // Cleared per traf so that each trun needs a tfhd inside its own traf.
        frag.header = false;
        for (uint64_t in = traf.payload; traf.end - in >= 8; in = child.end) {
            if (!ReadBox(bytes, in, traf.end, child))
                return false;
            if (child.type == kTfhd) {
                if (!ReadHeader(fields(child), moofOffset, trackId, extends, frag))
                    return false;
            } else if (child.type == kTrun) {
                if (!frag.header)
                    return false;
                // Another track's run is skipped, but its data end is not tracked, so this track's
                // next implicit base can no longer be known.
                if (frag.trackId != trackId)
                    frag.implicitKnown = false;
                else if (!ReadRun(fields(child), fileSize, frag, samples, dtsShift))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace media::lavf::mp4
