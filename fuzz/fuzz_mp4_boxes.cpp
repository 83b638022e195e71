// The MP4 index reader on raw bytes: the top-level walk, the movie box's sample tables of a
// track (stsz/stz2, stco/co64, stsc, ctts, dref, elst, trex) and every movie fragment (traf,
// tfhd, trun), then the table made from them against an index that lists the samples read.
#include "fuzz_targets.h"
#include "media/lavf/mp4_sample_index.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

struct FormatFree {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

// The table from the samples read, through an index that lists them as the demuxer would.
void BuildFromIndex(const media::lavf::mp4::TrackSamples& samples, uint64_t fileSize)
{
    std::unique_ptr<AVFormatContext, FormatFree> format(avformat_alloc_context());
    AVStream* st = format ? avformat_new_stream(format.get(), nullptr) : nullptr;
    if (!st)
        return;
    int64_t time = 0;
    const auto add = [&](const media::lavf::mp4::StoredSample& s) {
        return av_add_index_entry(st, s.pos, time++, static_cast<int>(s.size & 0x3FFFFFFF), 0, AVINDEX_KEYFRAME) >= 0;
    };
    for (const auto& s : samples.tables.samples)
        if (!add(s))
            return;
    for (const auto& s : samples.fragments)
        if (!add(s))
            return;
    media::lavf::SampleTable table;
    if (media::lavf::mp4::BuildTable(samples, *st, fileSize, table)) {
        for (const media::lavf::Sample& s : table.Samples())
            if (s.pos < 0 || static_cast<uint64_t>(s.pos) > fileSize)
                __builtin_trap();  // the table never points outside the file
    }
}

}  // namespace

int FuzzMp4Boxes(const uint8_t* data, size_t size)
{
    const media::lavf::MemoryBytes file(std::string_view(reinterpret_cast<const char*>(data), size));
    for (uint32_t track = 1; track <= 2; ++track) {
        media::lavf::mp4::TrackSamples samples;
        if (!media::lavf::mp4::ReadTrackSamples(file, track, samples))
            continue;
        // Counts are bounded by the bytes that hold them.
        if (samples.tables.samples.size() > 2 * size || samples.fragments.size() > size)
            __builtin_trap();
        BuildFromIndex(samples, size);
    }
    return 0;
}
