// High dynamic range fixture videos: 10-bit HEVC in MP4, their transfer PQ or HLG stated in the
// codec's headers only (the MP4 holds no colr box), shared by the tests of every layer (made
// once per build folder by the ffmpeg command line, as every fixture).
#pragma once

#include <string>

namespace fixtures {

// 64 x 48, 25 frames a second, 3 frames of one flat grey: BT.2020 primaries and matrix, PQ
// transfer. Its coded grey is about half of full scale, about 94 cd/m² (below HDR reference
// white, 203 cd/m²).
std::string PqGreyClip();
// A lighter grey with the HLG transfer: its coded value about 0.69, about 140 cd/m² on a
// 1000 cd/m² display (where its coded value alone, undescribed, shows darker by far).
std::string HlgGreyClip();
// 64 x 48, 25 frames a second, 6 frames of a moving test picture, BT.2020 primaries and matrix,
// PQ transfer.
std::string PqPictureClip();

}  // namespace fixtures
