// Colour conversion of decoded pictures into the two layouts of FrameImage.
//
// YUV pictures go through ExactYuvConverter (zimg): the picture's own matrix, range and chroma
// siting, chroma interpolated, every value rounded to the nearest. RGB, palette and grey
// pictures go through libswscale, which converts them exactly (an uncompressed BGR24 source
// comes out byte for byte), with one conversion context per source format and size and target
// layout, made once and kept while they stay the same. The few YUV pictures zimg does not take
// (BT.2020 constant luminance and other matrices that need a transfer function, bit-packed
// formats) take libswscale's conversion with the picture's matrix and range.
//
// The Rgb layout holds exactly the bytes of the Dib layout, rows and pixel bytes reversed. For
// most formats libswscale's RGB24 output is the mirror of its BGR24 output, but not for all (some
// of its vector code exists for BGR24 only and rounds differently): a small picture of random
// samples, converted both ways, tells for each source format and size. Where they differ the
// picture goes through BGR24, and its pixels are turned around.
//
// HDR pictures (PQ or HLG) are tone-mapped to SDR when asked (ShowHdrAsSdr), on their way out of
// ExactYuvConverter.
//
// 16-bit stills (the Rgb48 layout): YUV pictures are converted at 16 bits by ExactYuvConverter,
// RGB and grey pictures of more than 8 bits keep every bit (DeepRgb); the rest hold 8-bit
// levels, converted as above and each level spread over 16 bits (x 257). Square pixels:
// with ResampleAcross set, pictures are resampled across to the still's width, YUV ones inside
// ExactYuvConverter's graph, the rest after their conversion (RgbResampler).
#pragma once

#include "media/colour/deep_rgb.h"
#include "media/colour/exact_yuv.h"
#include "media/colour/rgb_resampler.h"
#include "media/colour/swscale_handle.h"
#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"

#include <string>
#include <vector>

namespace media::colour {

class FrameConverter {
public:

    // Converts `frame` into `out`, in `out`'s layout. A picture of another size than `out` is
    // placed at its top-left corner, cropped or padded with black. False (with `error` set)
    // when libswscale cannot convert the picture's format.
    bool Convert(const AVFrame& frame, FrameImage& out, std::string& error);

    // Whether pictures such as `frame` make 16-bit stills of more than 8-bit levels: YUV
    // pictures that ExactYuvConverter takes, RGB and grey ones of more than 8 bits.
    static bool ConvertsAtSixteenBits(const AVFrame& frame);

    // Pictures `storedWidth` wide (the stream's) are resampled to the width of the image they
    // are converted into; pictures of another width in proportion. 0 (the default): none are.
    void ResampleAcross(uint32_t storedWidth) { m_storedWidth = storedWidth; }

    // YUV pictures of a PQ or HLG transfer are tone-mapped to SDR (hdr_to_sdr.h), PQ ones from
    // a brightest light of `peak` cd/m²; off (the default): every picture is converted by its
    // matrix alone.
    void ShowHdrAsSdr(bool on, double peak);

private:
    struct Key {
        int format = -1;
        int width = 0;
        int height = 0;
        int matrix = 0;
        int fullRange = 0;
        bool operator==(const Key&) const = default;
    };
    // A conversion context from pictures of `key` to one 24-bit format.
    struct Scaler {
        SwsContextPtr sws;
        Key key;
        int to = -1;
    };
    static SwsContext* Prepare(Scaler& scaler, const Key& key, bool yuv, int to, std::string& error);
    // Whether libswscale's RGB24 output for pictures of `key` mirrors its BGR24 output.
    bool RgbMirrorsBgr(const Key& key, bool yuv);
    // Converts with `sws` into `out`; `swap` turns each pixel's bytes around on the way.
    bool Scale(SwsContext* sws, const AVFrame& frame, FrameImage& out, bool swap, std::string& error);
    // RGB24 and BGR24 pictures into the Rgb layout: their bytes, moved.
    static void CopyPacked(const AVFrame& frame, FrameImage& out, bool swap);
    // The 8-bit conversion of pictures that ExactYuvConverter does not take, at their own width.
    bool ConvertOthers(const AVFrame& frame, FrameImage& out, std::string& error);
    // The width a picture `pictureWidth` wide is resampled to in an image `outWidth` wide; 0
    // when it is not resampled.
    uint32_t ResampledWidth(uint32_t pictureWidth, uint32_t outWidth) const;
    // An image of the kept ones, of this layout and size.
    static FrameImage& Kept(std::unique_ptr<FrameImage>& image, FrameLayout layout, uint32_t width, uint32_t height);

    // The mapping to SDR for pictures like `frame`, made when first needed; null when they are
    // not to be mapped.
    const HdrToSdr* ToSdrFor(const AVFrame& frame);

    ExactYuvConverter m_exact;
    bool m_hdrAsSdr = false;
    double m_hdrPeak = 1000.0;
    std::unique_ptr<HdrToSdr> m_toSdr;
    Scaler m_toBgr;
    Scaler m_toRgb;
    Key m_probed;  // the key RgbMirrorsBgr answered for last
    bool m_probedMirrors = false;
    std::vector<uint8_t> m_scratch;  // top-down rows for pictures that cannot go straight in
    uint32_t m_storedWidth = 0;
    RgbResampler m_resampler;
    DeepRgb m_deep;
    // Pictures that are not YUV at their own size: at 8 bits before resampling or widening, at
    // 16 bits (widened, or deep ones) before resampling.
    std::unique_ptr<FrameImage> m_rgb8;
    std::unique_ptr<FrameImage> m_rgb16;
};

}  // namespace media::colour
