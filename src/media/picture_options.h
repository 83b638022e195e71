// How frames are made into stills beyond the stream's stored pictures: deinterlaced, resampled
// to square pixels, at 16 bits a sample, and how a high dynamic range stream is shown. The
// defaults give the stored pictures at 8 bits, byte for byte as without options, for every
// stream but HDR ones, which are tone-mapped to SDR. Plain C++.
#pragma once

#include <cstdint>

namespace media {

enum class Deinterlace : uint8_t {
    Off,
    // The pictures that are interlaced: those the codec flags so, or every picture of a codec
    // that never says (raw video, HuffYUV, FFV1: their captures are interlaced or not by the
    // source alone).
    Interlaced,
    All,  // every picture, flagged progressive or not
};

enum class FieldOrder : uint8_t {
    Stream,  // each picture's own; top field first where the stream says none
    Top,
    Bottom,
};

// What a still of a high dynamic range stream (PQ or HLG) holds. Streams of any other transfer
// give the same stills whichever is chosen.
enum class HdrMode : uint8_t {
    Sdr,       // tone-mapped to SDR: BT.709 primaries, the BT.709/BT.1886 transfer
    Keep,      // 16-bit, the stream's primaries and transfer, described in the still
    AsStored,  // the coded values, converted by the matrix alone, undescribed
};

struct PictureOptions {
    Deinterlace deinterlace = Deinterlace::Off;
    FieldOrder fieldOrder = FieldOrder::Stream;
    // Resampled across to square pixels by the sample aspect ratio: `sarNum`:`sarDen` when
    // given (both above 0), else the codec's, else the container's.
    bool squarePixels = false;
    int sarNum = 0, sarDen = 0;
    int depth = 8;  // bits a sample of the still: 8 or 16
    // Stills as the frames are stored, not turned upright by the stream's display matrix.
    bool keepOrientation = false;
    HdrMode hdr = HdrMode::Sdr;

    bool operator==(const PictureOptions&) const = default;
};

// The largest sample aspect ratio taken (and 1 / it the smallest).
inline constexpr int kMaxSampleAspect = 16;

// A sample aspect ratio as the options take it, given or stated: whole numbers from 1 to 65535
// whose ratio lies from 1:16 to 16:1. Beyond that a header is more likely damaged than right,
// and a still of a 16th of the picture's width, or 16 times it, is no use to anyone.
inline bool ValidSampleAspect(int64_t num, int64_t den)
{
    return num >= 1 && den >= 1 && num <= 65535 && den <= 65535 && num <= den * kMaxSampleAspect &&
           den <= num * kMaxSampleAspect;
}

// The still's width for pictures `width` wide of sample aspect ratio num:den: width x num / den
// rounded to the nearest even number (at least 2).
inline uint32_t SquarePixelWidth(uint32_t width, int num, int den)
{
    const uint64_t twice = uint64_t{width} * static_cast<uint64_t>(num);
    const uint64_t d = 2u * static_cast<uint64_t>(den);
    const uint64_t halves = (twice + d / 2) / d;
    return static_cast<uint32_t>(halves < 1 ? 2 : 2 * halves);
}

}  // namespace media
