#include "media/dv/dif_layout.h"

namespace media::dv {

bool IsFrameHeader(std::span<const uint8_t> b)
{
    if (b.size() < 8)
        return false;
    // The ID: section type 0 and a reserved 1 over four arbitrary bits; sequence 0, channel 0
    // and three reserved 1s; block number 0.
    if ((b[0] & 0xF0) != 0x10 || b[1] != 0x07 || b[2] != 0x00)
        return false;
    // DSF, a 0 and six reserved 1s; five reserved 1s over the track's application ID; then the
    // audio's, video's and subcode's transmitting flags and application IDs, four reserved 1s
    // between each flag and its ID.
    return (b[3] & 0x7F) == 0x3F && (b[4] & 0xF8) == 0xF8 && (b[5] & 0x78) == 0x78 && (b[6] & 0x78) == 0x78 &&
           (b[7] & 0x78) == 0x78;
}

}  // namespace media::dv
