#include "media/dv/dv_packs.h"

#include "media/dv/dif_layout.h"

#include <algorithm>
#include <cstdio>

namespace media::dv {

namespace {

constexpr size_t kPackBytes = 5;
constexpr size_t kSyncBlocks = 6;   // a subcode block's sync blocks, a pack in each
constexpr size_t kSyncBytes = 8;    // two ID bytes and a parity byte, then the pack
constexpr size_t kVauxPacks = 15;   // a VAUX block's packs, after its three ID bytes
constexpr size_t kIdBytes = 3;      // a DIF block's ID

enum PackType : uint8_t {
    kTimecode = 0x13,
    kSourceControl = 0x61,
    kRecordingDate = 0x62,
    kRecordingTime = 0x63,
};

// The VAUX source control pack where libavcodec's decoder reads the aspect ratio (the last
// VAUX block's eleventh pack): read first, so that the facts say what the decoder does.
constexpr size_t kDecoderControlPack = (kFirstVauxBlock + 2) * kBlockBytes + kIdBytes + 10 * kPackBytes;

using Pack = std::span<const uint8_t, kPackBytes>;

// Two binary-coded decimal digits under `mask`; nothing when either is no digit.
std::optional<uint32_t> Bcd(uint8_t byte, uint8_t mask)
{
    const uint32_t value = byte & mask;
    const uint32_t tens = value >> 4, units = value & 0x0F;
    if (tens > 9 || units > 9)
        return std::nullopt;
    return tens * 10 + units;
}

std::optional<SourceTimecode> TimecodeOf(Pack p, uint32_t fps)
{
    const auto frames = Bcd(p[1], 0x3F), seconds = Bcd(p[2], 0x7F), minutes = Bcd(p[3], 0x7F),
               hours = Bcd(p[4], 0x3F);
    if (!frames || !seconds || !minutes || !hours || *seconds > 59 || *minutes > 59 || *hours > 23)
        return std::nullopt;
    SourceTimecode tc{.hours = *hours, .minutes = *minutes, .seconds = *seconds, .frames = *frames};
    // At 50 and 60 frames a second the pack counts pairs of frames (as libavformat reads it).
    if (fps > 30)
        tc.frames *= 2;
    if (fps > 0 && tc.frames >= fps)
        return std::nullopt;
    tc.dropFrame = fps % 30 == 0 && fps > 0 && (p[1] & 0x40) != 0;
    return tc;
}

std::optional<RecordingDate> DateOf(Pack p)
{
    const auto day = Bcd(p[2], 0x3F), month = Bcd(p[3], 0x1F), year = Bcd(p[4], 0xFF);
    if (!day || !month || !year || *day < 1 || *day > 31 || *month < 1 || *month > 12)
        return std::nullopt;
    // Two digits of the year, read as POSIX reads %y: 69 to 99 are the 1900s, the rest 2000s.
    return RecordingDate{.year = *year + (*year >= 69 ? 1900 : 2000), .month = *month, .day = *day};
}

std::optional<RecordingTime> TimeOf(Pack p)
{
    const auto seconds = Bcd(p[2], 0x7F), minutes = Bcd(p[3], 0x7F), hours = Bcd(p[4], 0x3F);
    if (!seconds || !minutes || !hours || *seconds > 59 || *minutes > 59 || *hours > 23)
        return std::nullopt;
    return RecordingTime{.hours = *hours, .minutes = *minutes, .seconds = *seconds};
}

// As libavcodec's decoder reads the display field: 16:9 is 010, or 111 where the track's
// application ID is 0 (IEC 61834).
bool WideOf(Pack p, uint8_t apt) { return (p[2] & 0x07) == 0x02 || (apt == 0 && (p[2] & 0x07) == 0x07); }

// Takes what pack `p` states where `packs` has nothing of its kind yet.
void Take(Pack p, uint32_t fps, uint8_t apt, FramePacks& packs)
{
    switch (p[0]) {
    case kTimecode:
        if (!packs.timecode)
            packs.timecode = TimecodeOf(p, fps);
        break;
    case kRecordingDate:
        if (!packs.date)
            packs.date = DateOf(p);
        break;
    case kRecordingTime:
        if (!packs.time)
            packs.time = TimeOf(p);
        break;
    case kSourceControl:
        if (!packs.wide)
            packs.wide = WideOf(p, apt);
        break;
    default:
        break;
    }
}

Pack PackAt(std::span<const uint8_t> bytes, size_t at) { return Pack(bytes.data() + at, kPackBytes); }

}  // namespace

std::string FramePacks::RecordedAt() const
{
    if (!date || !time)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", date->year, date->month, date->day, time->hours,
                  time->minutes, time->seconds);
    return text;
}

void AddSequencePacks(std::span<const uint8_t> control, uint32_t timecodeFps, FramePacks& packs)
{
    control = control.first(std::min(control.size(), kControlBytes));
    const size_t blocks = control.size() / kBlockBytes;
    // The track's application ID, from the header (the decoder reads it there whatever it holds).
    const uint8_t apt = blocks > kHeaderBlock ? control[kHeaderBlock * kBlockBytes + 4] & 0x07 : 0;
    for (size_t b = kFirstSubcodeBlock; b < kFirstSubcodeBlock + kSubcodeBlocks && b < blocks; ++b)
        for (size_t s = 0; s < kSyncBlocks; ++s)
            Take(PackAt(control, b * kBlockBytes + kIdBytes + s * kSyncBytes + 3), timecodeFps, apt, packs);
    if (blocks == kFirstVauxBlock + kVauxBlocks && control[kDecoderControlPack] == kSourceControl)
        Take(PackAt(control, kDecoderControlPack), timecodeFps, apt, packs);
    for (size_t b = kFirstVauxBlock; b < kFirstVauxBlock + kVauxBlocks && b < blocks; ++b)
        for (size_t p = 0; p < kVauxPacks; ++p)
            Take(PackAt(control, b * kBlockBytes + kIdBytes + p * kPackBytes), timecodeFps, apt, packs);
}

FramePacks ReadFramePacks(std::span<const uint8_t> frame, uint32_t timecodeFps)
{
    FramePacks packs;
    for (size_t at = 0; at < frame.size(); at += kSequenceBytes)
        AddSequencePacks(frame.subspan(at), timecodeFps, packs);
    return packs;
}

}  // namespace media::dv
