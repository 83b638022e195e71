#include "media/lavf/lavf_video.h"

#include "media/ffmpeg/colour_fields.h"
#include "media/ffmpeg/first_picture.h"
#include "media/lavf/lavf_container.h"
#include "media/lavf/mkv_tracks.h"
#include "media/lavf/timecode_tag.h"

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
        f.hdr = c.StatedHdr();
        // The timecode counts the stream's frames at its rate rounded (30 for 30000/1001).
        if (const uint32_t fps = TimecodeFps(f.rate.num, f.rate.den); fps > 0) {
            f.startTimecode = ParseTimecodeTag(c.TimecodeTag(), fps);
            f.timecodeFps = f.startTimecode ? fps : 0;
        }
    }

    // What the first picture states and the container leaves out (the codec's own colour
    // description, HEVC's SEI of high dynamic range): its first packets decoded, where it may
    // tell something.
    void TakeFirstPicture()
    {
        if (!FirstPictureMayTell(m_facts, m_container->Parameters().codec_id))
            return;
        std::string ignored;  // a file that cannot be read again says nothing more
        const std::unique_ptr<PacketSource> source = m_container->OpenPackets(ignored);
        if (!source)
            return;
        TakeFirstPictureFacts(*source, m_facts);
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

bool LooksLikeMxf(std::span<const uint8_t> head)
{
    // The partition pack key 06 0E 2B 34 02 05 01 01 0D 01 02 01 01, then 02 for the header
    // partition, its status (1 to 4: open or closed, incomplete or complete) and 00.
    static const uint8_t kKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    constexpr size_t kKeySize = 16;
    for (size_t at = 0; at + kKeySize <= head.size(); ++at) {
        const uint8_t* key = head.data() + at;
        if (std::memcmp(key, kKey, sizeof kKey) == 0 && key[14] >= 1 && key[14] <= 4 && key[15] == 0)
            return true;
        // A run-in never holds the first 11 bytes of a partition pack key: the first that comes
        // must be the header partition's.
        if (std::memcmp(key, kKey, 11) == 0)
            return false;
    }
    return false;
}

bool LooksLikeAsf(std::span<const uint8_t> head)
{
    static const uint8_t kHeaderObject[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    return head.size() >= sizeof kHeaderObject && std::memcmp(head.data(), kHeaderObject, sizeof kHeaderObject) == 0;
}

std::unique_ptr<OpenedVideo> OpenLavfVideo(const std::string& path, Family family, const OpenControl& control,
                                           std::string& error)
{
    auto container = LavfContainer::Open(path, family, error, control);
    if (!container)
        return nullptr;
    auto video = std::make_unique<LavfVideo>(std::move(container));
    video->TakeFirstPicture();
    return video;
}

}  // namespace media::lavf
