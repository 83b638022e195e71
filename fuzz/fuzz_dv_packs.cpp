// The DV pack reader on raw bytes: the first byte picks the frames a second the timecode counts
// (25, 30, 50, 60, or 0 for none known), the rest is a frame or its first bytes. Checks that what
// it states is in range, and the check of a frame's header on the same bytes.
#include "fuzz_targets.h"
#include "media/dv/dif_layout.h"
#include "media/dv/dv_packs.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

int FuzzDvPacks(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static constexpr uint32_t kRates[] = {25, 30, 50, 60, 0};
    const uint32_t fps = kRates[data[0] % std::size(kRates)];
    // A copy of exactly the bytes handed over, so that a read past them is caught.
    const std::vector<uint8_t> frame(data + 1, data + size);
    media::dv::IsFrameHeader(frame);
    const media::dv::FramePacks packs = media::dv::ReadFramePacks(frame, fps);
    if (const auto& tc = packs.timecode) {
        if (tc->hours > 23 || tc->minutes > 59 || tc->seconds > 59 || tc->frames >= (fps > 0 ? fps : 40) ||
            (tc->dropFrame && fps % 30 != 0))
            __builtin_trap();
    }
    const std::string recordedAt = packs.RecordedAt();
    if (!recordedAt.empty() && recordedAt.size() != 19)
        __builtin_trap();
    return 0;
}
