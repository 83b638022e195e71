#include "media/ffmpeg/hdr_side_data.h"

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <cstring>

namespace media {

namespace {

// The structure `bytes` hold, copied out (side data need not be aligned for it); nothing when
// they are too few.
template <typename T>
bool CopyOut(std::span<const uint8_t> bytes, T& out)
{
    if (bytes.size() < sizeof out)
        return false;
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

// A rational as the double it stands for (0/0 and the like as they divide: not a number).
double Value(AVRational q) { return static_cast<double>(q.num) / static_cast<double>(q.den); }

std::span<const uint8_t> Bytes(const AVFrameSideData* data)
{
    return data ? std::span<const uint8_t>(data->data, data->size) : std::span<const uint8_t>();
}

}  // namespace

HdrFacts HdrFactsOf(const HdrSideData& data)
{
    HdrFacts facts;
    AVMasteringDisplayMetadata m;
    if (CopyOut(data.mastering, m) && (m.has_primaries || m.has_luminance)) {
        MasteringDisplay& d = facts.mastering.emplace();
        d.hasPrimaries = m.has_primaries != 0;
        d.hasLuminance = m.has_luminance != 0;
        if (d.hasPrimaries) {
            for (size_t c = 0; c < 3; ++c)
                d.primaries[c] = {Value(m.display_primaries[c][0]), Value(m.display_primaries[c][1])};
            d.white = {Value(m.white_point[0]), Value(m.white_point[1])};
        }
        if (d.hasLuminance) {
            d.minLuminance = Value(m.min_luminance);
            d.maxLuminance = Value(m.max_luminance);
        }
    }
    AVContentLightMetadata light;
    if (CopyOut(data.contentLight, light))
        facts.contentLight = ContentLightLevel{light.MaxCLL, light.MaxFALL};
    AVDOVIDecoderConfigurationRecord dovi;
    if (CopyOut(data.doviConfig, dovi)) {
        DolbyVisionConfig& v = facts.dolbyVision.emplace();
        v.profile = dovi.dv_profile;
        v.level = dovi.dv_level;
        v.rpu = dovi.rpu_present_flag != 0;
        v.enhancement = dovi.el_present_flag != 0;
        v.base = dovi.bl_present_flag != 0;
        v.compatibility = dovi.dv_bl_signal_compatibility_id;
    }
    return facts;
}

HdrFacts HdrFactsOf(const AVFrame& picture)
{
    return HdrFactsOf(HdrSideData{
        .mastering = Bytes(av_frame_get_side_data(&picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)),
        .contentLight = Bytes(av_frame_get_side_data(&picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)),
        .doviConfig = {},
    });
}

}  // namespace media
