#include "media/lavf/lavf_container.h"

#include "media/ffmpeg/hdr_side_data.h"
#include "media/ffmpeg/probe_decoder.h"
#include "media/lavf/index_table.h"
#include "media/lavf/lavf_packet_source.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

namespace media::lavf {

namespace {

// The quarter turns the ffmpeg command line's automatic rotation makes of a display matrix:
// the matrix's angle is counter-clockwise, the picture is turned back by it.
int TurnsOf(const AVStream& st)
{
    const uint8_t* matrix = av_stream_get_side_data(&st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
    if (std::isnan(theta))
        return 0;
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);  // 0 <= theta < 360
    for (int turns = 1; turns < 4; ++turns)
        if (std::fabs(theta - 90.0 * turns) < 1.0)
            return turns;
    return 0;
}

// The samples of the mov demuxer's index (its sample tables after the edit list) that are
// presented.
int64_t PresentedInIndex(AVStream& st)
{
    const int entries = avformat_index_get_entries_count(&st);
    int64_t presented = 0;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(&st, i);
        presented += e && !(e->flags & AVINDEX_DISCARD_FRAME) ? 1 : 0;
    }
    return presented;
}

// The packets of `source` for a probe decoder, each tagged with its chunk.
ReadTaggedPacket PacketsOf(PacketSource& source)
{
    return [&source](AVPacket* packet, int64_t& chunk) {
        std::string ignored;  // a read that fails ends the packets, as it ends the table
        return source.Read(packet, chunk, ignored);
    };
}

// The picture size of a stream whose container states none (MPEG-4 Part 2 in MP4 or
// QuickTime, whose VOL header the mov demuxer leaves to the decoder) or another than its
// pictures' (MXF): what its first packets tell a decoder that is told no size. False when they
// do not.
bool SizeFromFirstPackets(PacketSource& source, AVCodecParameters& par)
{
    using ParametersPtr =
        std::unique_ptr<AVCodecParameters, AddressDeleter<AVCodecParameters, avcodec_parameters_free>>;
    ParametersPtr sizeless(avcodec_parameters_alloc());
    if (!sizeless || avcodec_parameters_copy(sizeless.get(), &par) < 0)
        return false;
    sizeless->width = sizeless->height = 0;
    int width = 0, height = 0;
    if (!PictureSizeFromPackets(*sizeless, PacketsOf(source), width, height))
        return false;
    par.width = width;
    par.height = height;
    return true;
}

// A last sample whose data the end of the file cuts short is a frame only if the decoder makes
// a picture of it, as it does in a straight decode: decoded here to the end from a keyframe or
// two before it (ProbeStart). It is marked pictureless otherwise.
void CheckCutSample(PacketSource& source, SampleTable& table)
{
    const int64_t last = table.Size() - 1;
    if (last < 0 || !table.Samples().back().partial)
        return;
    const int64_t start = ProbeStart(table.Keyframes(), last);
    std::string error;
    if (!(start > 0 && source.SeekTo(start, false)) && !source.Rewind(error))
        return;  // as it was read: the decode will tell
    if (!MakesPictureOf(source.Parameters(), PacketsOf(source), last))
        table.MarkPictureless(last);
}

// The rate the container states: the mov and Matroska demuxers' own (from the sample durations,
// a track's default duration), an MXF track's edit rate (its time base's inverse), for ASF,
// which states none, the common rate its millisecond times fit. 0/0 when there is none.
AVRational NominalRate(Family family, const AVStream& st, const std::vector<int64_t>& times)
{
    if (st.r_frame_rate.num > 0 && st.r_frame_rate.den > 0)
        return st.r_frame_rate;
    switch (family) {
    case Family::Mxf:
        return st.time_base.num > 0 && st.time_base.den > 0 ? av_inv_q(st.time_base) : AVRational{0, 0};
    case Family::Asf:
        return CommonRateOfTimes(times, st.time_base);
    default:
        return AVRational{0, 0};
    }
}

}  // namespace

std::unique_ptr<LavfContainer> LavfContainer::Open(const std::string& path, Family family, std::string& error,
                                                   const OpenControl& control)
{
    std::unique_ptr<LavfContainer> c(new LavfContainer);
    c->m_path = path;
    c->m_demux = Demuxer::Open(path, family, error);
    if (!c->m_demux)
        return nullptr;
    c->m_kind = c->m_demux->Kind();
    // The table from the container's index (an MP4's boxes, a Matroska file's block headers),
    // reading none of the pictures; the demuxer's pass over every packet where it cannot be sure.
    const bool indexed = ReadIndexTable(path, c->m_kind, *c->m_demux->Stream(), *c->m_table, control);
    if (control.Cancelled()) {
        error = kOpenCancelled;
        return nullptr;
    }
    // What the MP4's sample tables count, before the pass adds what fragments hold.
    const int64_t tabled = c->m_kind == Family::IsoMedia ? PresentedInIndex(*c->m_demux->Stream()) : -1;
    std::string problem;
    if (!indexed && !c->m_demux->ReadTable(*c->m_table, control, problem)) {
        error = problem;
        return nullptr;
    }
    if (c->m_table->Size() == 0) {
        error = path + ": the video stream holds no frames";
        return nullptr;
    }
    // A few packets decoded, when the container leaves the picture size to the codec's headers
    // or the file ends inside the last sample. libavformat gives an MXF stream the size its
    // descriptor stores, the coded area (1088 lines of 1080, MPEG-2's or DNxHD's whole
    // macroblock rows); the pictures a decoder presents are the size its headers say.
    AVCodecParameters& par = *c->m_demux->Stream()->codecpar;
    const bool sizeUnknown = par.width <= 0 || par.height <= 0;
    const bool sizeFromCodec = sizeUnknown || c->m_kind == Family::Mxf;
    if (sizeFromCodec || c->m_table->Samples().back().partial) {
        auto probe = c->OpenPackets(problem);
        if (!probe) {
            error = problem;
            return nullptr;
        }
        if (sizeFromCodec && !SizeFromFirstPackets(*probe, par) && sizeUnknown) {
            error = path + ": the video stream states no picture size";
            return nullptr;
        }
        CheckCutSample(*probe, *c->m_table);
        if (c->m_table->Presented() == 0) {
            error = path + ": the video stream holds no frames";
            return nullptr;
        }
    }
    if (c->m_table->LeadingHidden() < 0) {
        error = path + ": its edit list presents the pictures in an order this program cannot follow";
        return nullptr;
    }
    c->m_countSource = tabled == c->m_table->Presented() ? CountSource::SampleTable : CountSource::DemuxPass;
    // The last picture presented lasts as long as the container says its sample does.
    int64_t lastTime = INT64_MIN, lastDuration = 0;
    for (const Sample& s : c->m_table->Samples()) {
        if (!s.hidden && !s.pictureless && s.time != AV_NOPTS_VALUE && s.time > lastTime) {
            lastTime = s.time;
            lastDuration = s.duration;
        }
    }
    const AVStream& st = *c->m_demux->Stream();
    c->m_turns = TurnsOf(st);
    c->m_times = c->m_table->PresentationTimes();
    c->m_timing = ClassifyTiming(c->m_times, st.time_base, NominalRate(c->m_kind, st, c->m_times), lastDuration);
    return c;
}

std::string LavfContainer::TimecodeTag() const
{
    // The stream's own (an MP4's timecode track, referred to by the video track), else the
    // file's (an MXF file's material package).
    for (const AVDictionary* tags : {static_cast<const AVDictionary*>(m_demux->Stream()->metadata),
                                     m_demux->FileMetadata()})
        if (const AVDictionaryEntry* e = av_dict_get(tags, "timecode", nullptr, 0))
            return e->value;
    return {};
}

HdrFacts LavfContainer::StatedHdr() const
{
    const AVStream& st = *m_demux->Stream();
    const auto bytes = [&st](AVPacketSideDataType type) {
        size_t size = 0;
        const uint8_t* data = av_stream_get_side_data(&st, type, &size);
        return data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>();
    };
    return HdrFactsOf(HdrSideData{
        .mastering = bytes(AV_PKT_DATA_MASTERING_DISPLAY_METADATA),
        .contentLight = bytes(AV_PKT_DATA_CONTENT_LIGHT_LEVEL),
        .doviConfig = bytes(AV_PKT_DATA_DOVI_CONF),
    });
}

std::unique_ptr<PacketSource> LavfContainer::OpenPackets(std::string& error) const
{
    return LavfPacketSource::Open(m_path, m_kind, m_table, error);
}

}  // namespace media::lavf
