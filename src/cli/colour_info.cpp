#include "colour_info.h"

#include "json_text.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdio>

namespace {

// FFmpeg's name of a colour field's value; "" for unspecified and for a number it has no name
// for (checked before the number is taken as the enumeration: one outside it is none of its
// values).
template <typename Enum>
std::string Name(int value, int unspecified, int count, const char* (*name)(Enum))
{
    if (value == unspecified || value < 0 || value >= count)
        return {};
    const char* text = name(static_cast<Enum>(value));
    return text ? text : "";
}

// The transfers of high dynamic range, as `hdr` names them.
std::string HdrName(int transfer)
{
    switch (transfer) {
    case AVCOL_TRC_SMPTE2084: return "PQ";
    case AVCOL_TRC_ARIB_STD_B67: return "HLG";
    default: return "no";
    }
}

std::string Format(const char* format, double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// R x,y G x,y B x,y WP x,y, then min and max luminance, each half where stated; numbers as "%g".
std::string MasteringText(const media::MasteringDisplay& m)
{
    std::string text;
    if (m.hasPrimaries) {
        const char* const names[] = {"R", "G", "B"};
        for (size_t c = 0; c < 3; ++c)
            text += std::string(text.empty() ? "" : " ") + names[c] +
                    Format(" %g,%g", m.primaries[c][0], m.primaries[c][1]);
        text += Format(" WP %g,%g", m.white[0], m.white[1]);
    }
    if (m.hasLuminance)
        text += (text.empty() ? "" : " ") + Format("min %g cd/m2 max %g cd/m2", m.minLuminance, m.maxLuminance);
    return text;
}

std::string MasteringJson(const media::MasteringDisplay& m)
{
    const auto pair = [&m](const std::array<double, 2>& xy) {
        return m.hasPrimaries ? "[" + JsonNumber(xy[0]) + ", " + JsonNumber(xy[1]) + "]" : std::string("null");
    };
    const auto luminance = [&m](double v) { return m.hasLuminance ? JsonNumber(v) : std::string("null"); };
    return "{\"red\": " + pair(m.primaries[0]) + ", \"green\": " + pair(m.primaries[1]) +
           ", \"blue\": " + pair(m.primaries[2]) + ", \"white\": " + pair(m.white) +
           ", \"min_luminance\": " + luminance(m.minLuminance) + ", \"max_luminance\": " + luminance(m.maxLuminance) +
           "}";
}

std::string DolbyVisionText(const media::DolbyVisionConfig& v)
{
    const auto yes = [](bool b) { return b ? "yes" : "no"; };
    char text[160];
    std::snprintf(text, sizeof text, "profile %d, level %d, rpu %s, el %s, bl %s, compatibility %d", v.profile,
                  v.level, yes(v.rpu), yes(v.enhancement), yes(v.base), v.compatibility);
    return text;
}

std::string DolbyVisionJson(const media::DolbyVisionConfig& v)
{
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    return "{\"profile\": " + std::to_string(v.profile) + ", \"level\": " + std::to_string(v.level) +
           ", \"rpu\": " + flag(v.rpu) + ", \"el\": " + flag(v.enhancement) + ", \"bl\": " + flag(v.base) +
           ", \"compatibility\": " + std::to_string(v.compatibility) + "}";
}

// A member named by FFmpeg: "unknown" and null where there is no name.
InfoMember Named(const char* key, const std::string& name)
{
    return {key, name.empty() ? "unknown" : name, name.empty() ? "null" : JsonString(name)};
}

}  // namespace

std::vector<InfoMember> ColourMembers(const media::VideoFacts& facts)
{
    const media::ColourFacts& c = facts.colour;
    const media::HdrFacts& h = facts.hdr;
    std::vector<InfoMember> members = {
        Named("transfer", Name(c.transfer, AVCOL_TRC_UNSPECIFIED, AVCOL_TRC_NB, av_color_transfer_name)),
        Named("primaries", Name(c.primaries, AVCOL_PRI_UNSPECIFIED, AVCOL_PRI_NB, av_color_primaries_name)),
        Named("matrix", Name(c.matrix, AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_NB, av_color_space_name)),
        Named("range", Name(c.range, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_NB, av_color_range_name)),
        {"hdr", HdrName(c.transfer), JsonString(HdrName(c.transfer))},
    };
    // Stated or not: a line only where stated, the member always (null where not).
    const auto stated = [&members](const char* key, bool is, const std::string& text, const std::string& json) {
        members.push_back(is ? InfoMember{key, text, json} : InfoMember{key, "", "null"});
    };
    stated("mastering_display", h.mastering.has_value(), h.mastering ? MasteringText(*h.mastering) : "",
           h.mastering ? MasteringJson(*h.mastering) : "");
    const media::ContentLightLevel light = h.contentLight.value_or(media::ContentLightLevel{});
    stated("max_cll", h.contentLight.has_value(), std::to_string(light.maxCll), std::to_string(light.maxCll));
    stated("max_fall", h.contentLight.has_value(), std::to_string(light.maxFall), std::to_string(light.maxFall));
    stated("dolby_vision", h.dolbyVision.has_value(), h.dolbyVision ? DolbyVisionText(*h.dolbyVision) : "",
           h.dolbyVision ? DolbyVisionJson(*h.dolbyVision) : "");
    return members;
}
