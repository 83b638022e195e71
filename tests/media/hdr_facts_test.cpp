// What a stream states of its colour and high dynamic range, in its facts: FFmpeg's side data
// made facts as stated (both halves of a mastering display or one, light levels, a Dolby Vision
// configuration; nonsense kept); HEVC streams as x265 writes them (VUI and SEI, no container
// statement) in MP4, Matroska, MPEG-TS and AVI, the transport stream again from the index cache;
// and what an MP4's sample entry states (mdcv, clli, dvcC boxes), also copied into Matroska,
// taken before the pictures' SEI.
#include "media/es/index_payload.h"
#include "media/ffmpeg/hdr_side_data.h"
#include "media/video_stream.h"
#include "support/fixtures.h"
#include "support/hdr_videos.h"

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace {

using media::ContentLightLevel;
using media::DolbyVisionConfig;
using media::HdrFacts;
using media::MasteringDisplay;

template <typename T>
std::span<const uint8_t> BytesOf(const std::optional<T>& value, size_t cut = 0)
{
    if (!value)
        return {};
    return {reinterpret_cast<const uint8_t*>(&*value), sizeof(T) - cut};
}

AVMasteringDisplayMetadata Mastering(bool primaries, bool luminance, AVRational min, AVRational max)
{
    AVMasteringDisplayMetadata m;
    std::memset(&m, 0, sizeof m);
    const int rgb[3][2] = {{34000, 16000}, {13250, 34500}, {7500, 3000}};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 2; ++i)
            m.display_primaries[c][i] = AVRational{rgb[c][i], 50000};
    m.white_point[0] = AVRational{15635, 50000};
    m.white_point[1] = AVRational{16450, 50000};
    m.min_luminance = min;
    m.max_luminance = max;
    m.has_primaries = primaries;
    m.has_luminance = luminance;
    return m;
}

AVDOVIDecoderConfigurationRecord Dovi(int profile, int level, bool rpu, bool el, bool bl, int compatibility)
{
    AVDOVIDecoderConfigurationRecord d;
    std::memset(&d, 0, sizeof d);
    d.dv_version_major = 1;
    d.dv_profile = static_cast<uint8_t>(profile);
    d.dv_level = static_cast<uint8_t>(level);
    d.rpu_present_flag = rpu;
    d.el_present_flag = el;
    d.bl_present_flag = bl;
    d.dv_bl_signal_compatibility_id = static_cast<uint8_t>(compatibility);
    return d;
}

// x265's mastering display of the fixtures (P3 primaries, D65, 0.005 to 1000 cd/m2), each half
// present as asked.
MasteringDisplay X265Display(bool primaries = true, bool luminance = true, double min = 0.005, double max = 1000)
{
    MasteringDisplay d;
    d.hasPrimaries = primaries;
    d.hasLuminance = luminance;
    if (primaries) {
        d.primaries = {{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}}};
        d.white = {0.3127, 0.329};
    }
    if (luminance) {
        d.minLuminance = min;
        d.maxLuminance = max;
    }
    return d;
}

struct SideDataCase {
    const char* name;
    std::optional<AVMasteringDisplayMetadata> mastering;
    std::optional<AVContentLightMetadata> light;
    std::optional<AVDOVIDecoderConfigurationRecord> dovi;
    size_t cut;  // bytes short of each whole structure
    HdrFacts expected;
};

TEST(HdrSideData, EachKindIsTakenAsStated)
{
    const SideDataCase cases[] = {
        {"nothing", {}, {}, {}, 0, {}},
        {"mastering display, both halves", Mastering(true, true, {50, 10000}, {10000000, 10000}), {}, {}, 0,
         {X265Display(), {}, {}}},
        {"primaries alone (a Matroska track may say no more)", Mastering(true, false, {50, 10000}, {10000000, 10000}),
         {}, {}, 0, {X265Display(true, false), {}, {}}},
        {"luminance alone", Mastering(false, true, {50, 10000}, {10000000, 10000}), {}, {}, 0,
         {X265Display(false, true), {}, {}}},
        {"neither half flagged: no mastering display", Mastering(false, false, {50, 10000}, {10000000, 10000}), {}, {},
         0, {}},
        {"nonsense kept: a peak of 0, the minimum above it", Mastering(true, true, {5, 1}, {0, 10000}), {}, {}, 0,
         {X265Display(true, true, 5, 0), {}, {}}},
        {"light levels", {}, AVContentLightMetadata{1000, 400}, {}, 0, {{}, ContentLightLevel{1000, 400}, {}}},
        {"light levels of 0", {}, AVContentLightMetadata{0, 0}, {}, 0, {{}, ContentLightLevel{0, 0}, {}}},
        {"dolby vision 8.1", {}, {}, Dovi(8, 6, true, false, true, 1), 0,
         {{}, {}, DolbyVisionConfig{8, 6, true, false, true, 1}}},
        {"dolby vision 7, dual layer", {}, {}, Dovi(7, 9, true, true, true, 6), 0,
         {{}, {}, DolbyVisionConfig{7, 9, true, true, true, 6}}},
        {"all three", Mastering(true, true, {50, 10000}, {10000000, 10000}), AVContentLightMetadata{1000, 400},
         Dovi(5, 3, true, false, true, 0), 0,
         {X265Display(), ContentLightLevel{1000, 400}, DolbyVisionConfig{5, 3, true, false, true, 0}}},
        {"structures cut short are none", Mastering(true, true, {50, 10000}, {10000000, 10000}),
         AVContentLightMetadata{1000, 400}, Dovi(8, 6, true, false, true, 1), 1, {}},
    };
    for (const SideDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HdrFacts facts = media::HdrFactsOf(media::HdrSideData{
            BytesOf(c.mastering, c.cut), BytesOf(c.light, c.cut), BytesOf(c.dovi, c.cut)});
        EXPECT_EQ(facts, c.expected);
    }
}

// What the facts of the x265 fixtures must say.
struct StatedCase {
    const char* name;
    std::string (*make)(const std::string& extension);
    const char* extension;
    int transfer, primaries, matrix;
    bool metadata;  // x265's mastering display and light levels
};

constexpr int kBt709 = 1, kBt2020 = 9, kBt2020nc = 9, kPq = 16, kHlg = 18;

const StatedCase kStated[] = {
    {"pq in mp4", fixtures::PqVideo, "mp4", kPq, kBt2020, kBt2020nc, true},
    {"pq in matroska", fixtures::PqVideo, "mkv", kPq, kBt2020, kBt2020nc, true},
    {"pq in mpeg-ts", fixtures::PqVideo, "ts", kPq, kBt2020, kBt2020nc, true},
    {"hlg in mp4", fixtures::HlgVideo, "mp4", kHlg, kBt2020, kBt2020nc, false},
    {"hlg in matroska", fixtures::HlgVideo, "mkv", kHlg, kBt2020, kBt2020nc, false},
    {"hlg in mpeg-ts", fixtures::HlgVideo, "ts", kHlg, kBt2020, kBt2020nc, false},
    {"sdr in mp4", fixtures::SdrVideo, "mp4", kBt709, kBt709, kBt709, false},
    {"sdr in matroska", fixtures::SdrVideo, "mkv", kBt709, kBt709, kBt709, false},
    {"sdr in mpeg-ts", fixtures::SdrVideo, "ts", kBt709, kBt709, kBt709, false},
    {"pq in avi", fixtures::PqVideo, "avi", kPq, kBt2020, kBt2020nc, true},
};

void ExpectStated(const media::VideoFacts& f, const StatedCase& c)
{
    EXPECT_EQ(f.colour.transfer, c.transfer);
    EXPECT_EQ(f.colour.primaries, c.primaries);
    EXPECT_EQ(f.colour.matrix, c.matrix);
    EXPECT_EQ(f.colour.range, AVCOL_RANGE_MPEG);
    const HdrFacts expected =
        c.metadata ? HdrFacts{X265Display(), ContentLightLevel{1000, 400}, {}} : HdrFacts{};
    EXPECT_EQ(f.hdr, expected);
}

// No container here states any of it (the ffmpeg command line's colour options are not set):
// the colour comes from the codec's headers, the metadata from the first picture's SEI.
TEST(HdrFacts, HevcStreamsStateTheirColourAndMetadataInEveryContainer)
{
    for (const StatedCase& c : kStated) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(c.extension);
        std::string error;
        const auto stream = media::VideoStream::Open(path, &error);
        ASSERT_TRUE(stream) << error;
        ExpectStated(stream->Facts(), c);
        if (std::string(c.extension) == "ts") {
            // Opened again, from the index cache.
            const auto again = media::VideoStream::Open(path, &error);
            ASSERT_TRUE(again) << error;
            ExpectStated(again->Facts(), c);
        }
    }
}

TEST(HdrFacts, TheIndexCacheKeepsThem)
{
    media::es::OpenedIndex opened;
    opened.index.codec = AV_CODEC_ID_HEVC;
    opened.index.pictures.resize(1);
    opened.index.pictures[0].end = 10;
    opened.index.pictures[0].key = true;
    opened.facts.storedWidth = 64;
    opened.facts.storedHeight = 48;
    for (const HdrFacts& hdr : {HdrFacts{}, HdrFacts{X265Display(true, false), {}, {}},
                                HdrFacts{X265Display(false, true, 5, 0), ContentLightLevel{0, 7}, {}},
                                HdrFacts{X265Display(), ContentLightLevel{1000, 400},
                                         DolbyVisionConfig{8, 6, true, false, true, 1}}}) {
        opened.facts.hdr = hdr;
        const auto back = media::es::DecodeIndex(media::es::EncodeIndex(opened));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->facts.hdr, hdr);
    }
}

struct BoxCase {
    const char* name;
    std::string boxes;  // put into the PQ fixture's sample entry
    HdrFacts expected;
};

// The container's statement comes first; what it leaves out comes from the pictures' SEI.
TEST(HdrFacts, WhatAnMp4SampleEntryStatesComesBeforeThePictures)
{
    // P3's primaries at D65, 0.0001 to 4000 cd/m2, in the units the box stores.
    const std::array<std::array<uint16_t, 2>, 3> p3Primaries = {{{35400, 14600}, {8500, 39850}, {6550, 2300}}};
    const std::string p3 = fixtures::MdcvBox(p3Primaries, {15635, 16450}, 40000000, 1);
    MasteringDisplay stated;
    stated.primaries = {{{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}}};
    stated.white = {0.3127, 0.329};
    stated.minLuminance = 0.0001;
    stated.maxLuminance = 4000;
    MasteringDisplay nonsense = stated;
    nonsense.minLuminance = 0.005;
    nonsense.maxLuminance = 0;
    const BoxCase cases[] = {
        {"mastering display, light levels, dolby vision",
         p3 + fixtures::ClliBox(4000, 200) + fixtures::DvccBox(8, 6, true, false, true, 1),
         {stated, ContentLightLevel{4000, 200}, DolbyVisionConfig{8, 6, true, false, true, 1}}},
        {"light levels alone: the mastering display from the SEI", fixtures::ClliBox(4000, 200),
         {X265Display(), ContentLightLevel{4000, 200}, {}}},
        {"dolby vision profile 5 alone", fixtures::DvccBox(5, 3, true, false, true, 0),
         {X265Display(), ContentLightLevel{1000, 400}, DolbyVisionConfig{5, 3, true, false, true, 0}}},
        {"nonsense as stated: a peak of 0 below the minimum, light levels of 0",
         fixtures::MdcvBox(p3Primaries, {15635, 16450}, 0, 50) +
             fixtures::ClliBox(0, 0),
         {nonsense, ContentLightLevel{0, 0}, {}}},
    };
    const std::string pq = fixtures::ReadFile(fixtures::PqVideo("mp4"));
    ASSERT_FALSE(pq.empty());
    int n = 0;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp4 = fixtures::ScratchDir() + "/boxes" + std::to_string(++n) + ".mp4";
        const std::string bytes = fixtures::AddToSampleEntry(pq, c.boxes);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(fixtures::WriteFile(mp4, bytes));
        std::string error;
        const auto stream = media::VideoStream::Open(mp4, &error);
        ASSERT_TRUE(stream) << error;
        EXPECT_EQ(stream->Facts().hdr, c.expected);
        EXPECT_EQ(stream->Facts().colour.transfer, kPq);
    }

    // Copied into Matroska (its track's mastering metadata and block addition mapping), the
    // statement is the same, as near as Matroska's floats keep it.
    const std::string mp4 = fixtures::ScratchDir() + "/stated.mp4";
    ASSERT_TRUE(fixtures::WriteFile(mp4, fixtures::AddToSampleEntry(pq, cases[0].boxes)));
    const std::string mkv = fixtures::ScratchDir() + "/stated.mkv";
    ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -i '" + mp4 + "' -c copy '" + mkv + "'"), 0);
    std::string error;
    const auto stream = media::VideoStream::Open(mkv, &error);
    ASSERT_TRUE(stream) << error;
    const HdrFacts& hdr = stream->Facts().hdr;
    ASSERT_TRUE(hdr.mastering);
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(hdr.mastering->primaries[c][i], stated.primaries[c][i], 1e-6);
    EXPECT_NEAR(hdr.mastering->white[0], 0.3127, 1e-6);
    EXPECT_NEAR(hdr.mastering->white[1], 0.329, 1e-6);
    EXPECT_NEAR(hdr.mastering->minLuminance, 0.0001, 1e-9);
    EXPECT_NEAR(hdr.mastering->maxLuminance, 4000, 1e-3);
    EXPECT_EQ(hdr.contentLight, (ContentLightLevel{4000, 200}));
    EXPECT_EQ(hdr.dolbyVision, (DolbyVisionConfig{8, 6, true, false, true, 1}));
}

}  // namespace
