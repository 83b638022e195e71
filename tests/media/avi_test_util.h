// Helpers of the video source tests: opening a file's stream and frame source together,
// checksums and comparisons of handed-out DIBs, the raw BGR24 reference pictures.
#pragma once

#include "media/decode/frame_engine.h"
#include "media/frame_source.h"
#include "media/lavf/demuxer.h"
#include "pixels/frame_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avitest {

struct Opened {
    std::unique_ptr<media::VideoStream> stream;
    std::unique_ptr<media::FrameSource> source;
    uint32_t width = 0, height = 0, length = 0;
    explicit operator bool() const { return stream && source; }
};

// Opens the stream and its frame source (either may be null on failure).
Opened Open(const std::string& path,
            media::FrameSourceUse use = media::FrameSourceUse::Fetches);

// A frame source's decoding core alone, for the stream at `path` (null on failure): hands out
// the decoder's own pictures. `batches`: set up as a batch's (EngineSetup::batches).
std::unique_ptr<media::decode::FrameEngine> OpenEngine(const std::string& path, bool batches = false);

// A frame engine over a packet source of `stream`, set up as a frame source sets one up (the
// stream's frames and stored size). Null (the test failed) when it cannot be opened.
std::unique_ptr<media::decode::FrameEngine> OpenStreamEngine(const media::VideoStream& stream);

// The MD5 of frame `i`'s picture as the ffmpeg command line's framemd5 writes it, or "failed: "
// and the engine's reason.
std::string FetchMd5(media::decode::FrameEngine& engine, uint32_t i);

// Frame i of `stream` is expected[i] however it is reached: in order, from the end backwards
// (each frame after a jump back), in jumps about, and alone with a fresh engine (the frames
// `alone`).
void ExpectFramesHoweverReached(const media::VideoStream& stream, const std::vector<std::string>& expected,
                                const std::vector<uint32_t>& alone);

// A batch read ahead (the programs' runs: two decoders where the stream and the machine allow)
// hands out the stills that frame fetches going backwards hand out.
void ExpectBatchLikeFetches(media::VideoStream& stream);

// The libavformat family of an MP4/QuickTime, Matroska/WebM, MXF or ASF file, by its first bytes.
media::lavf::Family FamilyOf(const std::string& path);

// Decodes frame `index` with `engine` and converts it into `out` as a frame source would;
// false when either fails (the engine's LastError() or the converter's reason in `error`).
bool FetchImage(media::decode::FrameEngine& engine, uint32_t index, pixels::FrameImage& out,
                std::string* error = nullptr);

// A checksum of the whole DIB (header and rows) of a width x height frame; 0 for null.
uint64_t DibChecksum(const uint8_t* dib, uint32_t width, uint32_t height);

// The samples of a decoded picture laid out as the ffmpeg command line's rawvideo output in the
// picture's own pixel format puts them (planes one after another, rows unpadded).
std::string PictureBytes(const AVFrame& picture);

// The MD5 of a picture's samples as the framemd5 muxer computes it (of PictureBytes).
std::string PictureMd5(const AVFrame& picture);

// The MD5s of the pictures that the ffmpeg command line's straight decode of the file's first
// video stream presents, in order (its framemd5 output).
std::vector<std::string> StraightDecodeMd5s(const std::string& path);

// Checksums of frames 0 ... length - 1 fetched in order.
std::vector<uint64_t> SequentialChecksums(media::FrameSource& source, uint32_t width, uint32_t height,
                                          uint32_t length);

// A picture as B,G,R bytes, top row first, no row padding.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgr;
    const uint8_t* Row(uint32_t y) const { return bgr.data() + static_cast<size_t>(y) * width * 3; }
};

// The DIB's pixels, turned top row first (empty picture for null).
Picture FromDib(const uint8_t* dib, uint32_t width, uint32_t height);

// The picture of rows in the stills' layout (R,G,B, top row first, no padding), its pixels'
// bytes turned back into B,G,R (empty picture for null).
Picture FromRgb(const uint8_t* rgb, uint32_t width, uint32_t height);

// R,G,B pixels (of the exact conversion, say) as a Picture.
struct ExactRgb;
Picture ToPicture(const ExactRgb& rgb);

// Frame `index` of a raw BGR24 file of `width` x `height` pictures (empty when short).
Picture RawFrame(const std::string& rawBytes, uint32_t width, uint32_t height, uint32_t index);

// Peak signal-to-noise ratio of two pictures of the same size, in dB (1000 when equal).
double Psnr(const Picture& a, const Picture& b);

// The first differing byte of two pictures, described, or "" when equal.
std::string FirstDifference(const Picture& a, const Picture& b);

// Checks the fixed fields of the DIB's BITMAPINFOHEADER and that every row's padding is zero;
// returns "" when all hold, else what does not.
std::string CheckDibLayout(const uint8_t* dib, uint32_t width, uint32_t height);

}  // namespace avitest
