// Where the Y, Cb and Cr samples of a decoded YUV picture lie, from FFmpeg's description of its
// pixel format, and reading one row of one of them into a plain array of samples (one byte, or
// one 16-bit word, a sample), the form in which zimg takes planes.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <optional>

namespace media::colour {

struct YuvLayout {
    // One of Y, Cb, Cr: in data plane `plane`, the first sample `offset` bytes into a row, the
    // next `step` bytes further on; its value `shift` bits up in its byte or word.
    struct Component {
        int plane = 0;
        int offset = 0;
        int step = 1;
        int shift = 0;
    };
    Component comp[3];
    int depth = 8;            // bits of a sample, the same for all three
    int bytes = 1;            // 1: a byte a sample; 2: a 16-bit word
    bool bigEndian = false;   // words stored most significant byte first
    int log2ChromaW = 0;      // chroma subsampling, log2
    int log2ChromaH = 0;
    bool fullRange = false;   // a yuvj format: full range whatever the picture says
    bool packed411 = false;   // U Y Y V Y Y: the luma of each group of four is not evenly spaced
    // One plane per component with its samples side by side, in this machine's byte order:
    // zimg can read the picture's own planes.
    bool planar = false;
};

// The layout of `format`; nothing for formats that are no YUV format read here (RGB, palette,
// grey, bit-packed, floating point, more than 16 bits a sample).
std::optional<YuvLayout> DescribeYuv(AVPixelFormat format);

// Reads samples 0 ... count - 1 of component `c` (0 Y, 1 Cb, 2 Cr) of that component's row
// `row` (a chroma row for Cb and Cr) of `frame` into `dst`: bytes when layout.bytes is 1, else
// 16-bit words holding the sample's value. The caller keeps row and count inside the picture.
void ReadSamples(const AVFrame& frame, const YuvLayout& layout, int c, int row, int count, void* dst);

}  // namespace media::colour
