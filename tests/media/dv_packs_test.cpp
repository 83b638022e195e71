// The packs a DV frame states itself in, read from bytes laid out as a frame's control blocks:
// the subcode's timecode, the recording date and time, the display field; what is no value
// (0xFF, digits that are none, numbers out of range) states nothing, and a later copy stands in
// for a spoilt one.
#include "media/dv/dif_layout.h"
#include "media/dv/dv_packs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/timecode_print.h"

namespace {

using media::SourceTimecode;
using media::dv::FramePacks;
using media::dv::kBlockBytes;
using media::dv::kControlBytes;
using Pack = std::array<uint8_t, 5>;

// One DIF sequence's control blocks with every pack 0xFF (no information), its header's track
// application ID `apt`.
std::vector<uint8_t> Control(uint8_t apt = 0)
{
    std::vector<uint8_t> c(kControlBytes, 0xFF);
    const uint8_t header[] = {0x1F, 0x07, 0x00, 0xBF, uint8_t(0xF8 | apt), 0x78, 0x78, 0x78};
    std::copy(std::begin(header), std::end(header), c.begin());
    for (size_t b = 1; b < 6; ++b) {
        c[b * kBlockBytes] = b < 3 ? 0x3F : 0x56;
        c[b * kBlockBytes + 1] = 0x07;
        c[b * kBlockBytes + 2] = static_cast<uint8_t>(b < 3 ? b - 1 : b - 3);
    }
    return c;
}

// The pack of subcode sync block `sync` (0 to 11), and VAUX pack `pack` (0 to 44).
void PutSubcode(std::vector<uint8_t>& c, size_t sync, const Pack& p)
{
    std::copy(p.begin(), p.end(), c.begin() + static_cast<long>((1 + sync / 6) * kBlockBytes + 3 + (sync % 6) * 8 + 3));
}
void PutVaux(std::vector<uint8_t>& c, size_t pack, const Pack& p)
{
    std::copy(p.begin(), p.end(), c.begin() + static_cast<long>((3 + pack / 15) * kBlockBytes + 3 + (pack % 15) * 5));
}

FramePacks Read(const std::vector<uint8_t>& c, uint32_t fps)
{
    FramePacks packs;
    media::dv::AddSequencePacks(c, fps, packs);
    return packs;
}

TEST(DvPacks, TheSubcodesTimecode)
{
    const struct {
        const char* name;
        std::vector<Pack> packs;  // in sync blocks 0, 1, ...
        uint32_t fps;
        std::optional<SourceTimecode> timecode;
    } cases[] = {
        {"10:00:00:00", {{0x13, 0x00, 0x80, 0x80, 0xD0}}, 25, SourceTimecode{10, 0, 0, 0, false}},
        {"drop-frame at 30", {{0x13, 0x68, 0xD9, 0xD9, 0xC0}}, 30, SourceTimecode{0, 59, 59, 28, true}},
        {"the drop-frame bit at 25 is no drop-frame", {{0x13, 0x45, 0x12, 0x34, 0x01}}, 25,
         SourceTimecode{1, 34, 12, 5, false}},
        {"frames counted in pairs at 50", {{0x13, 0x12, 0x00, 0x00, 0x00}}, 50, SourceTimecode{0, 0, 0, 24, false}},
        {"no information", {{0x13, 0xFF, 0xFF, 0xFF, 0xFF}}, 25, std::nullopt},
        {"a frame number past the rate", {{0x13, 0x25, 0x00, 0x00, 0x00}}, 25, std::nullopt},
        {"the same frame number at 30", {{0x13, 0x25, 0x00, 0x00, 0x00}}, 30, SourceTimecode{0, 0, 0, 25, false}},
        {"a digit that is none", {{0x13, 0x0A, 0x00, 0x00, 0x00}}, 25, std::nullopt},
        {"hour 24", {{0x13, 0x00, 0x00, 0x00, 0x24}}, 25, std::nullopt},
        {"minute 60", {{0x13, 0x00, 0x00, 0x60, 0x00}}, 25, std::nullopt},
        {"a spoilt copy, then a whole one",
         {{0x13, 0x00, 0x80, 0xFA, 0xD0}, {0x13, 0x01, 0x80, 0x80, 0xD0}},
         25, SourceTimecode{10, 0, 0, 1, false}},
        {"another pack first", {{0x62, 0xFF, 0xD5, 0x06, 0x21}, {0x13, 0x02, 0x00, 0x00, 0x00}}, 25,
         SourceTimecode{0, 0, 0, 2, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> control = Control();
        for (size_t i = 0; i < c.packs.size(); ++i)
            PutSubcode(control, i, c.packs[i]);
        EXPECT_EQ(Read(control, c.fps).timecode, c.timecode);
    }
}

TEST(DvPacks, TheRecordingDateAndTime)
{
    const Pack date2021 = {0x62, 0xFF, 0xD5, 0x06, 0x21}, time = {0x63, 0xFF, 0xB0, 0xC5, 0xD3};
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> put;
        const char* recordedAt;
    } cases[] = {
        {"in the VAUX", [&](auto& c) { PutVaux(c, 2, date2021); PutVaux(c, 3, time); }, "2021-06-15 13:45:30"},
        {"in the subcode, 1999",
         [&](auto& c) {
             PutSubcode(c, 7, {0x62, 0xFF, 0xF1, 0x12, 0x99});
             PutSubcode(c, 8, {0x63, 0xFF, 0xD8, 0xD9, 0xE3});
         },
         "1999-12-31 23:59:58"},
        {"the date in the subcode, the time in the VAUX",
         [&](auto& c) { PutSubcode(c, 4, {0x62, 0xFF, 0xC1, 0x01, 0x68}); PutVaux(c, 30, time); },
         "2068-01-01 13:45:30"},
        {"a date alone", [&](auto& c) { PutVaux(c, 2, date2021); }, ""},
        {"a time alone", [&](auto& c) { PutVaux(c, 3, time); }, ""},
        {"month 13", [&](auto& c) { PutVaux(c, 2, {0x62, 0xFF, 0xD5, 0x13, 0x21}); PutVaux(c, 3, time); }, ""},
        {"day 0", [&](auto& c) { PutVaux(c, 2, {0x62, 0xFF, 0xC0, 0x06, 0x21}); PutVaux(c, 3, time); }, ""},
        {"no information, then a whole copy",
         [&](auto& c) {
             PutVaux(c, 2, {0x62, 0xFF, 0xFF, 0xFF, 0xFF});
             PutVaux(c, 3, {0x63, 0xFF, 0xFF, 0xFF, 0xFF});
             PutVaux(c, 17, date2021);
             PutVaux(c, 18, time);
         },
         "2021-06-15 13:45:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> control = Control();
        c.put(control);
        EXPECT_EQ(Read(control, 25).RecordedAt(), c.recordedAt);
    }
}

// The display field of the VAUX source control pack, read as libavcodec's decoder reads it, and
// first where the decoder reads it (the last VAUX block's eleventh pack).
TEST(DvPacks, TheDisplayFieldSaysWhetherThePicturesAreWide)
{
    const auto control = [](uint8_t display) { return Pack{0x61, 0x3F, uint8_t(0xC8 | display), 0xFC, 0xFF}; };
    const struct {
        const char* name;
        uint8_t apt;
        std::vector<std::pair<size_t, Pack>> packs;  // VAUX pack, pack
        std::optional<bool> wide;
    } cases[] = {
        {"none", 0, {}, std::nullopt},
        {"4:3", 0, {{40, control(0)}}, false},
        {"16:9", 0, {{40, control(2)}}, true},
        {"111 where the track's application ID is 0", 0, {{40, control(7)}}, true},
        {"111 where it is 1", 1, {{40, control(7)}}, false},
        {"elsewhere", 0, {{1, control(2)}}, true},
        {"where the decoder reads first", 0, {{1, control(0)}, {40, control(2)}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Control(c.apt);
        for (const auto& [at, pack] : c.packs)
            PutVaux(bytes, at, pack);
        EXPECT_EQ(Read(bytes, 25).wide, c.wide);
    }
}

// Of bytes cut short, the blocks held whole are read; of a frame, every sequence's control
// blocks in turn.
TEST(DvPacks, ControlBlocksHeldWholeAreReadSequenceAfterSequence)
{
    const Pack tc = {0x13, 0x03, 0x00, 0x00, 0x00};
    std::vector<uint8_t> late = Control();
    PutSubcode(late, 6, tc);  // in the second subcode block
    EXPECT_EQ(Read(std::vector<uint8_t>(late.begin(), late.begin() + 3 * kBlockBytes), 25).timecode,
              (SourceTimecode{0, 0, 0, 3, false}));
    EXPECT_EQ(Read(std::vector<uint8_t>(late.begin(), late.begin() + 3 * kBlockBytes - 1), 25).timecode, std::nullopt);
    EXPECT_EQ(Read({}, 25).timecode, std::nullopt);

    // Sequence 0 states nothing, sequence 1 a timecode; the bytes of a pack that lie elsewhere
    // (in sequence 1's audio and video blocks) are not read, nor the blocks of sequence 2 that
    // the frame's end cuts off.
    using media::dv::kSequenceBytes;
    std::vector<uint8_t> frame(2 * kSequenceBytes + 4 * kBlockBytes, 0xFF);
    const auto put = [&](const std::vector<uint8_t>& control, size_t at) {
        std::copy(control.begin(), control.begin() + static_cast<long>(std::min(control.size(), frame.size() - at)),
                  frame.begin() + static_cast<long>(at));
    };
    put(Control(), 0);
    put(late, 2 * kSequenceBytes - kControlBytes);
    std::vector<uint8_t> second = Control();
    PutSubcode(second, 0, {0x13, 0x04, 0x00, 0x00, 0x00});
    put(second, kSequenceBytes);
    std::vector<uint8_t> third = Control();
    PutVaux(third, 20, {0x62, 0xFF, 0xD5, 0x06, 0x21});  // in block 4, which is cut off
    put(third, 2 * kSequenceBytes);
    const FramePacks packs = media::dv::ReadFramePacks(frame, 25);
    EXPECT_EQ(packs.timecode, (SourceTimecode{0, 0, 0, 4, false}));
    EXPECT_FALSE(packs.date);
}

}  // namespace
