// Where the colour components of a decoded picture lie, read from FFmpeg's description of its
// pixel format, so that the measures can run over the decoder's own planes: no copy, no
// conversion, for every YUV, RGB and grey format whose samples are bytes or 16-bit words in this
// machine's byte order (planar, semi-planar such as NV12 and P010, or packed such as YUYV and
// RGB24). Pictures of any other format libswscale reads (palette, bit-packed, big-endian,
// floating-point, Bayer, packed 4:1:1) are converted once into planar YUV, RGB or grey of 8 or
// 16 bits, and read from that copy.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace media::analysis {

// One colour component: sample (x, y) is the `bytes`-wide word (1 or 2, a 16-bit word in this
// machine's byte order) at data + y x stride + x x step; its value is the word shifted down by
// `shift` bits, `depth` bits wide. Nothing else shares a word with it.
struct ComponentPlane {
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;   // samples a row
    int height = 0;  // rows
    int step = 1;    // bytes from one sample to the next
    int bytes = 1;
    int shift = 0;
    int depth = 8;

    // The largest value a sample holds (2^depth - 1).
    int Max() const { return (1 << depth) - 1; }
};

enum class ComponentKind {
    Yuv,   // Y, Cb, Cr
    Rgb,   // R, G, B
    Grey,  // Y alone
};

struct PicturePlanes {
    ComponentKind kind = ComponentKind::Yuv;
    int count = 3;  // components in `comp`: 3, or 1 for grey
    ComponentPlane comp[3];
    // YUV and grey: full-range levels (0 ... 2^depth - 1) rather than video levels.
    bool fullRange = false;
    // YUV: the matrix that made Cb and Cr (never unspecified: a stream that states none takes
    // BT.709 above 576 lines, BT.601 up to them).
    AVColorSpace matrix = AVCOL_SPC_BT709;

    // The component that carries the picture's detail: Y, or G of an RGB picture.
    const ComponentPlane& Detail() const { return comp[kind == ComponentKind::Rgb ? 1 : 0]; }
};

// Reads pictures' planes. Holds the conversion of the formats read through a copy (one
// libswscale context per format and size, kept while they stay the same). One thread at a time.
class PlaneReader {
public:
    PlaneReader();
    ~PlaneReader();
    PlaneReader(const PlaneReader&) = delete;
    PlaneReader& operator=(const PlaneReader&) = delete;

    // Fills `planes` for `picture`; they stay valid while the picture does, and for a picture
    // read through a copy until the next Read. False, with `error` set, for a picture with no
    // planes in memory (a hardware surface) or of a format libswscale cannot read.
    bool Read(const AVFrame& picture, PicturePlanes& planes, std::string& error);

    // Whether pictures of `format` are read from their own planes (no copy).
    static bool ReadsDirectly(AVPixelFormat format);

private:
    bool Convert(const AVFrame& picture, std::string& error);

    struct Conversion;  // the libswscale context and the copy
    std::unique_ptr<Conversion> m_conversion;
};

}  // namespace media::analysis
