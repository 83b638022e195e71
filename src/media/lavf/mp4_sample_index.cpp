#include "media/lavf/mp4_sample_index.h"

#include "media/lavf/mp4_boxes.h"
#include "media/lavf/mp4_fragments.h"

#include <algorithm>
#include <string>

namespace media::lavf::mp4 {

namespace {


// Boxes read whole into memory; larger ones are taken for damage.
constexpr uint64_t kMaxMoov = uint64_t{1} << 28;
constexpr uint64_t kMaxMoof = uint64_t{1} << 26;

bool ReadWhole(const ByteSource& file, const Box& box, uint64_t limit, std::string& bytes)
{
    const uint64_t size = box.end - box.at;
    if (size > limit)
        return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    return file.ReadAt(box.at, bytes.data(), bytes.size());
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

bool Matches(const StoredSample& s, const AVIndexEntry& e)
{
    return s.pos == e.pos && s.size == static_cast<uint32_t>(e.size);
}

// A sample's place in the file, for finding the sample an entry of the index is.
struct Place {
    int64_t pos;
    uint32_t size;
    size_t sample;
    auto Key() const { return std::make_pair(pos, size); }
};

// For each entry of the index that the movie box's tables hold (the first `entries`), the
// sample it is. Without an edit list the index is the tables; an edit list keeps runs of them
// (from the keyframe before each edit's start), each found by its place and size.
bool MapTableEntries(AVStream& stream, int entries, const TrackTables& tables, std::vector<size_t>& map)
{
    const std::vector<StoredSample>& samples = tables.samples;
    if (!tables.editList && static_cast<size_t>(entries) != samples.size())
        return false;
    std::vector<Place> places;  // ordered by place, made at the first run that needs it
    map.resize(static_cast<size_t>(entries));
    size_t next = 0;
    for (int k = 0; k < entries; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(&stream, k);
        if (!e)
            return false;
        if (next >= samples.size() || !Matches(samples[next], *e)) {
            if (!tables.editList)
                return false;
            if (places.empty()) {
                places.reserve(samples.size());
                for (size_t i = 0; i < samples.size(); ++i)
                    places.push_back({samples[i].pos, samples[i].size, i});
                std::sort(places.begin(), places.end(),
                          [](const Place& a, const Place& b) { return a.Key() < b.Key(); });
            }
            const Place wanted{e->pos, static_cast<uint32_t>(e->size), 0};
            const auto [from, to] = std::equal_range(places.begin(), places.end(), wanted,
                                                     [](const Place& a, const Place& b) { return a.Key() < b.Key(); });
            if (to - from != 1)
                return false;  // no such sample, or several in one place
            next = from->sample;
        }
        map[static_cast<size_t>(k)] = next++;
    }
    return true;
}

}  // namespace

bool ReadTrackSamples(const ByteSource& file, uint32_t trackId, TrackSamples& out)
{
    const uint64_t size = file.Size();
    bool haveMoov = false;
    MovieBox movie;
    std::string bytes;
    Box box;
    for (uint64_t at = 0; at <= size && size - at >= 8; at = box.end) {
        if (!ReadBox(file, at, size, box)) {
            // A file cut short in its media data after a whole moov: its samples up to the cut
            // are as the moov says (BuildTable takes those).
            uint8_t head[8];
            if (haveMoov && out.fragments.empty() && file.ReadAt(at, head, sizeof head)) {
                Fields f(std::string_view(reinterpret_cast<const char*>(head), sizeof head));
                f.U32();  // its size, which runs past the end
                const uint32_t type = f.U32();
                if (type != kMoov && type != kMoof)
                    break;
            }
            return false;
        }
        if (box.type == kMoov) {
            if (haveMoov || !ReadWhole(file, box, kMaxMoov, bytes) || !ReadMovieBox(bytes, size, trackId, movie))
                return false;
            haveMoov = true;
            out.dtsShift = movie.track.dtsShift;
        } else if (box.type == kMoof) {
            if (!haveMoov || !ReadWhole(file, box, kMaxMoof, bytes) ||
                !ReadMovieFragment(bytes, box.at, size, trackId, movie.extends, out.fragments, out.dtsShift))
                return false;
        }
    }
    out.tables = std::move(movie.track);
    return haveMoov;
}

bool BuildTable(const TrackSamples& samples, const AVStream& stream, uint64_t fileSize, SampleTable& table)
{
    auto* st = const_cast<AVStream*>(&stream);
    const int entries = avformat_index_get_entries_count(st);
    const auto fragments = static_cast<int64_t>(samples.fragments.size());
    if (entries <= 0 || entries < fragments)
        return false;
    const int tabled = entries - static_cast<int>(fragments);
    std::vector<size_t> map;
    if (!MapTableEntries(*st, tabled, samples.tables, map))
        return false;
    // The demuxer gives every packet a composition offset once its tables have them or a
    // fragment was read; otherwise the presentation time is the decode time and the duration
    // the step to the next sample's.
    const bool offsets = samples.tables.offsets || fragments > 0;
    std::vector<Sample> out;
    out.reserve(static_cast<size_t>(entries));
    // A file cut short (a recording that stopped, its moov written first): the samples it holds
    // whole, then the one the end of the file cuts (the demuxer hands over what is there of it,
    // flagged corrupt), then only samples past the end, which the demuxer's pass never reaches.
    // Anything else past the cut, and a fragmented file cut short, go to the pass.
    bool cut = false;
    for (int k = 0; k < entries; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(st, k);
        const StoredSample& stored = k < tabled ? samples.tables.samples[map[static_cast<size_t>(k)]]
                                                : samples.fragments[static_cast<size_t>(k - tabled)];
        if (!e || !Matches(stored, *e) || e->pos < 0)
            return false;  // another sample
        const auto pos = static_cast<uint64_t>(e->pos);
        const bool inFile = pos < fileSize;
        const bool whole = pos <= fileSize && stored.size <= fileSize - pos;
        if (cut) {
            if (inFile)
                return false;
            continue;
        }
        if (!whole || (!inFile && stored.size > 0)) {
            if (fragments > 0)
                return false;
            cut = true;
            if (!inFile)
                continue;
        }
        Sample& s = out.emplace_back();
        s.partial = !whole;
        s.pos = e->pos;
        s.dts = e->timestamp;
        s.key = (e->flags & AVINDEX_KEYFRAME) != 0;
        s.hidden = (e->flags & AVINDEX_DISCARD_FRAME) != 0;
        if (offsets) {
            s.pts = SaturatingAdd(s.dts, SaturatingAdd(samples.dtsShift, stored.offset));
        } else {
            s.pts = s.dts;
            const AVIndexEntry* following = k + 1 < entries ? avformat_index_get_entry(st, k + 1) : nullptr;
            const int64_t next = following ? following->timestamp : stream.duration;
            int64_t step = 0;
            if (next >= s.dts && __builtin_sub_overflow(next, s.dts, &step))
                return false;
            s.duration = next >= s.dts ? step : 0;
        }
    }
    if (out.empty())
        return false;
    for (const Sample& s : out)
        table.Add(s);
    table.Finish();
    return true;
}

}  // namespace media::lavf::mp4
