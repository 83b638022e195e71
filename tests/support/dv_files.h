// Raw DV files for the tests of every layer, made by the ffmpeg command line's DV muxer (once per
// build folder, as every fixture): it writes `-timecode` into each frame's subcode and the
// creation time into the recording date and time packs.
#pragma once

#include <string>

namespace fixtures {

// 720 x 576 at 25 frames a second (625/50, 4:2:0), `seconds` long, its timecode starting at
// `timecode` (HH:MM:SS:FF), recorded 2021-06-15 13:45:30.
std::string PalDv(const std::string& timecode = "10:00:00:00", int seconds = 2);
// 720 x 480 at 30000/1001 (525/60, 4:1:1), 2 seconds, a drop-frame timecode from 00:59:59;28,
// recorded 1999-12-31 23:59:58.
std::string NtscDv();
// A second of PAL DV whose pictures are 16:9.
std::string WidePalDv();

}  // namespace fixtures
