#include "media/dv/dv_video.h"

#include "media/dv/dif_layout.h"
#include "media/dv/dv_file.h"
#include "media/dv/dv_packet_source.h"
#include "media/dv/dv_packs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <numeric>

namespace media::dv {

namespace {

// The frames a second a profile's timecode counts: 25 or 30 (30000/1001 counts 30), 50 or 60.
uint32_t TimecodeFps(const AVDVProfile& p) { return static_cast<uint32_t>(p.ltc_divisor); }

// The DIF sequences of one frame, over all its channels.
size_t Sequences(const AVDVProfile& p) { return static_cast<size_t>(p.difseg_size) * static_cast<size_t>(p.n_difchan); }

bool Complete(const FramePacks& p) { return p.timecode && p.date && p.time && p.wide; }

// What frame 0 states, from the control blocks of its sequences as far as the file holds them:
// at most 40 reads of 480 bytes (DV100), and fewer where the first sequences state everything.
bool ReadFirstFramePacks(const DvFile& file, const AVDVProfile& profile, FramePacks& packs, std::string& error)
{
    std::array<uint8_t, kControlBytes> control{};
    for (size_t s = 0; s < Sequences(profile) && !Complete(packs); ++s) {
        size_t got = 0;
        if (!file.ReadAt(static_cast<int64_t>(s * kSequenceBytes), control, got, error))
            return false;
        AddSequencePacks(std::span<const uint8_t>(control).first(got), TimecodeFps(profile), packs);
    }
    return true;
}

class DvVideo final : public OpenedVideo {
public:
    DvVideo(std::shared_ptr<const DvStream> stream, std::unique_ptr<DvFile> file, const FramePacks& first)
        : m_stream(std::move(stream)), m_file(std::move(file))
    {
        const AVDVProfile& p = *m_stream->profile;
        VideoFacts& f = m_facts;
        f.storedWidth = static_cast<uint32_t>(p.width);
        f.storedHeight = static_cast<uint32_t>(p.height);
        f.frames = m_stream->frames;
        f.framesFrom = CountSource::FrameSize;
        f.rate = Fraction{p.time_base.den, p.time_base.num};
        f.sampleAspect = Fraction{m_stream->sampleAspect.num, m_stream->sampleAspect.den};
        f.sampleAspectFrom = AspectSource::CodecHeaders;
        f.codecName = avcodec_get_name(AV_CODEC_ID_DVVIDEO);
        // The frames state no colour description; the decoder states none either.
        if (f.frames > 0 && first.timecode) {
            f.startTimecode = first.timecode;
            f.timecodeFps = TimecodeFps(p);
        }
        if (f.frames > 0)
            f.recordedAt = first.RecordedAt();
    }

    const VideoFacts& Facts() const override { return m_facts; }
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const override
    {
        return DvPacketSource::Open(m_stream, error);
    }
    bool TimecodePerFrame() const override { return true; }
    std::optional<SourceTimecode> FrameTimecode(uint32_t frame) const override;

private:
    std::shared_ptr<const DvStream> m_stream;
    std::unique_ptr<DvFile> m_file;  // read for the frames' timecodes, from any thread
    VideoFacts m_facts;
};

std::optional<SourceTimecode> DvVideo::FrameTimecode(uint32_t frame) const
{
    if (frame >= m_stream->frames)
        return std::nullopt;
    const AVDVProfile& p = *m_stream->profile;
    const int64_t start = int64_t{frame} * p.frame_size;
    // The header and subcode blocks of the first sequence; those of the next ones only where a
    // dropout spoilt every copy of the pack before them.
    std::array<uint8_t, kSubcodeEndBytes> blocks{};
    FramePacks packs;
    for (size_t s = 0; s < Sequences(p) && !packs.timecode; ++s) {
        size_t got = 0;
        std::string error;
        if (!m_file->ReadAt(start + static_cast<int64_t>(s * kSequenceBytes), blocks, got, error))
            return std::nullopt;
        AddSequencePacks(std::span<const uint8_t>(blocks).first(got), TimecodeFps(p), packs);
    }
    return packs.timecode;
}

}  // namespace

bool LooksLikeDv(std::span<const uint8_t> head) { return IsFrameHeader(head); }

std::unique_ptr<OpenedVideo> OpenDvVideo(const std::string& path, const OpenControl& /*control*/, std::string& error)
{
    // Nothing here passes over the file: the count is the file's size over the frame size.
    auto file = DvFile::Open(path, error);
    if (!file)
        return nullptr;
    static_assert(kControlBytes >= DV_PROFILE_BYTES);
    std::array<uint8_t, kControlBytes> head{};
    size_t got = 0;
    if (!file->ReadAt(0, head, got, error))
        return nullptr;
    if (got < DV_PROFILE_BYTES) {
        error = "the file ends inside the first DV frame's header blocks";
        return nullptr;
    }
    // libavformat's DV demuxer reads the profile from these bytes alone too.
    const AVDVProfile* profile = av_dv_frame_profile(nullptr, head.data(), DV_PROFILE_BYTES);
    if (!profile) {
        error = "the first frame's header names no DV format";
        return nullptr;
    }
    auto stream = std::make_shared<DvStream>();
    stream->path = path;
    stream->profile = profile;
    // Frames lie one after another, each of the profile's size. A last frame that the end of the
    // file cuts short is no frame (it holds a part of a picture only): the count is of whole ones.
    stream->frames = static_cast<uint32_t>(std::clamp<int64_t>(file->Size() / profile->frame_size, 0, UINT32_MAX));
    for (size_t i = 0; i < std::size(kProfileBytes); ++i)
        stream->profileBytes[i] = head[kProfileBytes[i]];
    FramePacks first;
    if (!ReadFirstFramePacks(*file, *profile, first, error))
        return nullptr;
    // 4:3 unless the frame says 16:9, as the decoder takes it.
    stream->sampleAspect = profile->sar[first.wide.value_or(false) ? 1 : 0];
    stream->keyframes.resize(stream->frames);
    std::iota(stream->keyframes.begin(), stream->keyframes.end(), int64_t{0});
    return std::make_unique<DvVideo>(std::move(stream), std::move(file), first);
}

}  // namespace media::dv
