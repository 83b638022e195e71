// Fixture videos that state their colour and high dynamic range (HEVC 10-bit as x265 writes
// it: the VUI's colour description, mastering display and content light level SEI), and MP4
// boxes that a container puts beside them (mdcv, clli, dvcC), written into an MP4's sample
// entry as no encoder at hand writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fixtures {

// 64 x 48, 25 frames a second, 10 frames, in the container `extension` names ("mp4", "mkv",
// "ts", "avi"). PQ (SMPTE ST 2084, BT.2020) with a mastering display of the P3 primaries in BT.2020's
// green corner arrangement, G(0.265,0.69) B(0.15,0.06) R(0.68,0.32) WP(0.3127,0.329),
// 0.005 to 1000 cd/m2, and light levels MaxCLL 1000, MaxFALL 400...
std::string PqVideo(const std::string& extension);
// ...HLG (ARIB STD-B67, BT.2020), no mastering display or light levels...
std::string HlgVideo(const std::string& extension);
// ...and SDR: BT.709 throughout, 8-bit.
std::string SdrVideo(const std::string& extension);

// An MP4 box of `type` around `payload`.
std::string Mp4Box(const char* type, const std::string& payload);
// A mastering display colour volume box (mdcv): the primaries R, G, B and the white point in
// units of 0.00002, the luminances in units of 0.0001 cd/m2, as the box stores them.
std::string MdcvBox(const std::array<std::array<uint16_t, 2>, 3>& rgb, const std::array<uint16_t, 2>& white,
                    uint32_t maxLuminance, uint32_t minLuminance);
// A content light level box (clli).
std::string ClliBox(uint16_t maxCll, uint16_t maxFall);
// A Dolby Vision configuration box (dvcC), version 1.0.
std::string DvccBox(int profile, int level, bool rpu, bool el, bool bl, int compatibility);

// The bytes of `mp4` (one video track, its moov after its mdat, as the ffmpeg command line writes
// it) with `boxes` put at the end of the track's first sample entry, the sizes of the boxes
// around it grown to match. Empty when the file is not laid out so.
std::string AddToSampleEntry(std::string mp4, const std::string& boxes);

}  // namespace fixtures
