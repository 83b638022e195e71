#include "media/lavf/index_table.h"

#include "media/lavf/byte_source.h"
#include "media/lavf/mkv_block_walk.h"
#include "media/lavf/mkv_tracks.h"
#include "media/lavf/mp4_sample_index.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <climits>

namespace media::lavf {

namespace {

bool ReadMp4(const ByteSource& file, const AVStream& stream, SampleTable& table)
{
    // The mov demuxer numbers a stream with its track's track_ID.
    mp4::TrackSamples samples;
    return stream.id > 0 && mp4::ReadTrackSamples(file, static_cast<uint32_t>(stream.id), samples) &&
           mp4::BuildTable(samples, stream, file.Size(), table);
}

// The time base libavformat gives a Matroska track: the Segment's and the track's timestamp
// scales in nanoseconds.
AVRational TimeBaseOf(const mkv::SegmentHead& head, const mkv::Track& track)
{
    const double scale = static_cast<double>(head.timestampScale) * track.timeScale;
    AVRational base{0, 0};
    if (scale >= 1 && scale <= UINT_MAX)
        av_reduce(&base.num, &base.den, static_cast<unsigned>(scale), 1000000000, INT_MAX);
    return base;
}

// The rate libavformat gives a Matroska video track with a default duration (0/0 without).
AVRational RateOf(const mkv::Track& track)
{
    AVRational rate{0, 0};
    if (track.defaultDuration) {
        const uint64_t div = track.defaultDuration <= static_cast<uint64_t>(INT64_MAX) ? 1 : 2;
        av_reduce(&rate.num, &rate.den, static_cast<int64_t>(1000000000 / div),
                  static_cast<int64_t>(track.defaultDuration / div), 30000);
    }
    return rate;
}

bool ReadMatroska(const ByteSource& file, const AVStream& stream, SampleTable& table, const OpenControl& control)
{
    mkv::SegmentHead head;
    if (!mkv::ReadSegmentHead(file, head))
        return false;
    // The demuxer makes a stream of each track it takes, in order, before any attachment.
    const std::vector<const mkv::Track*> tracks = mkv::StreamTracks(head);
    if (stream.index < 0 || static_cast<size_t>(stream.index) >= tracks.size())
        return false;
    const mkv::Track& track = *tracks[static_cast<size_t>(stream.index)];
    // A track libavformat reads otherwise (timestamps as decode times; a duration from a frame
    // rate), or whose time base or rate says the head was read differently.
    const AVRational rate = RateOf(track);
    if (track.type != 1 || track.codecId == "V_MS/VFW/FOURCC" || (track.frameRate && !track.defaultDuration) ||
        av_cmp_q(TimeBaseOf(head, track), stream.time_base) != 0 || rate.num != stream.avg_frame_rate.num ||
        rate.den != stream.avg_frame_rate.den)
        return false;
    const auto delay = static_cast<uint64_t>(
        av_rescale_q(static_cast<int64_t>(track.codecDelay), AVRational{1, 1000000000}, stream.time_base));
    std::vector<Sample> samples;
    if (!mkv::WalkBlocks(file, head, track, delay, samples, control) || samples.empty())
        return false;
    for (const Sample& s : samples)
        table.Add(s);
    table.Finish();
    return true;
}

}  // namespace

bool ReadIndexTable(const std::string& path, Family family, const AVStream& stream, SampleTable& table,
                    const OpenControl& control)
{
    // MXF: the index table segments list every edit unit (its place, keyframe flag and
    // temporal offset), enough for the whole table without the pass; libavformat reads them but
    // keeps them to itself, so a reader of our own would have to follow its reading exactly
    // (the packets' sizes from the KLVs, the times from the offsets). Not done yet: the pass
    // reads the file. ASF: its simple index names one keyframe a second, not every frame, and
    // a frame's place and time are in the headers of payloads spread through every data packet:
    // a walk over them reads nearly the whole file, as the pass does.
    if (family == Family::Mxf || family == Family::Asf)
        return false;
    const std::unique_ptr<ByteSource> file = OpenFileBytes(path);
    if (!file)
        return false;
    return family == Family::Matroska ? ReadMatroska(*file, stream, table, control) : ReadMp4(*file, stream, table);
}

}  // namespace media::lavf
