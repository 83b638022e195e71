#include "media/lavf/lavf_video.h"

#include "media/ffmpeg/colour_fields.h"
#include "media/lavf/lavf_container.h"
#include "media/lavf/mkv_tracks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cstring>

namespace media::lavf {

namespace {

class LavfVideo final : public OpenedVideo {
public:
    explicit LavfVideo(std::unique_ptr<LavfContainer> container) : m_container(std::move(container))
    {
        const LavfContainer& c = *m_container;
        const AVCodecParameters& par = c.Parameters();
        VideoFacts& f = m_facts;
        f.storedWidth = static_cast<uint32_t>(par.width);
        f.storedHeight = static_cast<uint32_t>(par.height);
        f.turns = c.ClockwiseTurns();
        f.frames = static_cast<uint32_t>(std::clamp<int64_t>(c.Frames(), 0, UINT32_MAX));
        f.framesFrom = c.FramesFrom() == CountSource::SampleTable ? media::CountSource::SampleTable
                                                                  : media::CountSource::DemuxPass;
        const StreamTiming& timing = c.Timing();
        if (timing.rate.num >= 0 && timing.rate.den > 0)  // 0/1: no rate, refused as an AVI's rate 0
            f.rate = Fraction{timing.rate.num, timing.rate.den};
        f.variableRate = !timing.constant;
        f.timeBase = Fraction{c.TimeBase().num, c.TimeBase().den};
        f.presentationTimes = c.PresentationTimes();
        const AVRational sar = c.SampleAspect();
        if (sar.num > 0 && sar.den > 0) {
            int num = 0, den = 0;
            av_reduce(&num, &den, sar.num, sar.den, 1 << 16);
            f.sampleAspect = Fraction{num, den};
            f.sampleAspectFrom = c.SampleAspectFromContainer() ? AspectSource::Container : AspectSource::CodecHeaders;
        }
        f.codecName = avcodec_get_name(par.codec_id);
        f.codecTag = par.codec_tag;
        if (c.Kind() == Family::Matroska)
            f.codecId = mkv::StreamCodecId(c.Path(), c.StreamIndex());
        // As numbers: a container may state values FFmpeg has no name for.
        f.colour.primaries = FieldNumber(par.color_primaries);
        f.colour.transfer = FieldNumber(par.color_trc);
        f.colour.matrix = FieldNumber(par.color_space);
        f.colour.range = FieldNumber(par.color_range);
        f.colour.chromaLocation = FieldNumber(par.chroma_location);
    }

    const VideoFacts& Facts() const override { return m_facts; }
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const override
    {
        return m_container->OpenPackets(error);
    }

private:
    std::unique_ptr<LavfContainer> m_container;
    VideoFacts m_facts;
};

}  // namespace

bool LooksLikeIsoMedia(std::span<const uint8_t> head)
{
    if (head.size() < 8)
        return false;
    static const char* const kBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    return std::any_of(std::begin(kBoxes), std::end(kBoxes),
                       [&](const char* box) { return std::memcmp(head.data() + 4, box, 4) == 0; });
}

bool LooksLikeMatroska(std::span<const uint8_t> head)
{
    return head.size() >= 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
}

std::unique_ptr<OpenedVideo> OpenLavfVideo(const std::string& path, Family family, const OpenControl& control,
                                           std::string& error)
{
    auto container = LavfContainer::Open(path, family, error, control);
    if (!container)
        return nullptr;
    return std::make_unique<LavfVideo>(std::move(container));
}

}  // namespace media::lavf
