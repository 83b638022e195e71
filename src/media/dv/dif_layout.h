// How a DV frame lies in its bytes (IEC 61834, SMPTE 314M and 370M): DIF blocks of 80 bytes,
// 150 of them to a DIF sequence, 10 or 12 sequences to a channel and one, two or four channels
// to a frame. Each sequence opens with its six control blocks, the header, two subcode blocks
// and three VAUX (video auxiliary) blocks; its audio and video blocks follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace media::dv {

inline constexpr size_t kBlockBytes = 80;
inline constexpr size_t kSequenceBytes = 150 * kBlockBytes;

// The control blocks, by their place in a sequence.
inline constexpr size_t kHeaderBlock = 0;
inline constexpr size_t kFirstSubcodeBlock = 1;
inline constexpr size_t kSubcodeBlocks = 2;
inline constexpr size_t kFirstVauxBlock = 3;
inline constexpr size_t kVauxBlocks = 3;
inline constexpr size_t kControlBytes = 6 * kBlockBytes;
// A sequence's header and subcode blocks: all that a timecode is read from.
inline constexpr size_t kSubcodeEndBytes = (kFirstSubcodeBlock + kSubcodeBlocks) * kBlockBytes;

// The bytes of a frame's first DIF blocks that name its profile for libavcodec: the header's
// DSF byte and its APT byte, and the VAUX source pack's byte that holds the signal type.
inline constexpr size_t kProfileBytes[] = {3, 4, 5 * kBlockBytes + 48 + 3};

// Whether `bytes` begin with the header DIF block of a frame's first DIF sequence: the block's
// ID (section type 0, sequence 0, channel 0, block 0; its reserved bits set) and the header's
// own bytes (DSF, its reserved bits, the application IDs' reserved bits). Needs the first 8
// bytes; false for fewer.
bool IsFrameHeader(std::span<const uint8_t> bytes);

}  // namespace media::dv
