#include "avi_test_util.h"

#include <gtest/gtest.h>

#include "media/avi/avi_container.h"
#include "media/lavf/lavf_container.h"
#include "media/lavf/lavf_video.h"
#include "media/colour/frame_converter.h"
#include "support/fixtures.h"
#include "yuv_reference.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <sstream>

namespace avitest {

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

Opened Open(const std::string& path, media::FrameSourceUse use)
{
    Opened o;
    o.stream = media::VideoStream::Open(path, nullptr);
    if (!o.stream)
        return o;
    const media::VideoFacts& facts = o.stream->Facts();
    o.width = facts.storedWidth;
    o.height = facts.storedHeight;
    o.length = facts.frames;
    o.source = media::FrameSource::Open(*o.stream, nullptr, use);
    return o;
}

media::lavf::Family FamilyOf(const std::string& path)
{
    uint8_t head[64] = {};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const std::span<const uint8_t> got(head, std::fread(head, 1, sizeof head, f));
        std::fclose(f);
        if (media::lavf::LooksLikeMatroska(got))
            return media::lavf::Family::Matroska;
        if (media::lavf::LooksLikeMxf(got))
            return media::lavf::Family::Mxf;
        if (media::lavf::LooksLikeAsf(got))
            return media::lavf::Family::Asf;
    }
    return media::lavf::Family::IsoMedia;
}

std::unique_ptr<media::decode::FrameEngine> OpenEngine(const std::string& path, bool batches)
{
    // The container the video source would take: AVI, else MP4, QuickTime or Matroska.
    std::string error;
    std::unique_ptr<media::PacketSource> packets;
    media::decode::EngineSetup setup;
    setup.batches = batches;
    if (const auto avi = media::avi::AviContainer::Open(path, error)) {
        const media::avi::AviStreamInfo& info = avi->Info();
        setup.length = info.dwLength;
        setup.width = static_cast<uint32_t>(info.right - info.left);
        setup.height = static_cast<uint32_t>(info.bottom - info.top);
        packets = avi->OpenPackets(error);
    } else if (const auto other = media::lavf::LavfContainer::Open(path, FamilyOf(path), error)) {
        setup.length = static_cast<uint32_t>(other->Frames());
        setup.width = static_cast<uint32_t>(other->Parameters().width);
        setup.height = static_cast<uint32_t>(other->Parameters().height);
        packets = other->OpenPackets(error);
    }
    if (!packets)
        return nullptr;
    return media::decode::FrameEngine::Open(std::move(packets), setup, error);
}

bool FetchImage(media::decode::FrameEngine& engine, uint32_t index, pixels::FrameImage& out,
                std::string* error)
{
    static thread_local media::colour::FrameConverter converter;
    const AVFrame* picture = nullptr;
    std::string reason;
    const bool ok = engine.Fetch(index, picture) ? converter.Convert(*picture, out, reason)
                                                 : (reason = engine.LastError(), false);
    if (error)
        *error = reason;
    return ok;
}

std::string PictureBytes(const AVFrame& picture)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const int size = av_image_get_buffer_size(format, picture.width, picture.height, 1);
    if (size <= 0)
        return "";
    std::string bytes(static_cast<size_t>(size), '\0');
    av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), size, picture.data, picture.linesize, format,
                            picture.width, picture.height, 1);
    return bytes;
}

std::string PictureMd5(const AVFrame& picture)
{
    const std::string bytes = PictureBytes(picture);
    if (bytes.empty())
        return "?";
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::vector<std::string> StraightDecodeMd5s(const std::string& path)
{
    std::string out;
    fixtures::Run("(ffmpeg -nostdin -v error -i '" + path +
                      "' -map 0:v:0 -fps_mode passthrough -f framemd5 - 2>/dev/null)",
                  &out);
    std::vector<std::string> md5s;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        md5s.push_back(line.substr(line.rfind(',') + 2));
    }
    return md5s;
}

uint64_t DibChecksum(const uint8_t* dib, uint32_t width, uint32_t height)
{
    if (!dib)
        return 0;
    const size_t size = pixels::kDibHeaderSize + static_cast<size_t>(pixels::DibStride(width)) * height;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= dib[i];
        h *= 1099511628211ull;
    }
    return h | 1;  // never 0, which stands for a null frame
}

std::vector<uint64_t> SequentialChecksums(media::FrameSource& source, uint32_t width, uint32_t height,
                                          uint32_t length)
{
    std::vector<uint64_t> sums;
    for (uint32_t i = 0; i < length; ++i)
        sums.push_back(DibChecksum(source.GetFrame(i), width, height));
    return sums;
}

Picture FromDib(const uint8_t* dib, uint32_t width, uint32_t height)
{
    Picture p;
    if (!dib)
        return p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    const uint32_t stride = pixels::DibStride(width);
    const uint8_t* rows = dib + pixels::kDibHeaderSize;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = rows + static_cast<size_t>(height - 1 - y) * stride;
        std::copy(src, src + static_cast<size_t>(width) * 3, p.bgr.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
    }
    return p;
}

Picture FromRgb(const uint8_t* rgb, uint32_t width, uint32_t height)
{
    Picture p;
    if (!rgb)
        return p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < p.bgr.size(); i += 3) {
        p.bgr[i] = rgb[i + 2];
        p.bgr[i + 1] = rgb[i + 1];
        p.bgr[i + 2] = rgb[i];
    }
    return p;
}

Picture ToPicture(const ExactRgb& exact)
{
    Picture p;
    p.width = exact.width;
    p.height = exact.height;
    p.bgr.resize(exact.rgb.size());
    for (size_t i = 0; i + 2 < exact.rgb.size(); i += 3) {
        p.bgr[i] = exact.rgb[i + 2];
        p.bgr[i + 1] = exact.rgb[i + 1];
        p.bgr[i + 2] = exact.rgb[i];
    }
    return p;
}

Picture RawFrame(const std::string& raw, uint32_t width, uint32_t height, uint32_t index)
{
    Picture p;
    const size_t size = static_cast<size_t>(width) * height * 3;
    if (raw.size() < size * (index + 1))
        return p;
    p.width = width;
    p.height = height;
    p.bgr.assign(raw.begin() + static_cast<std::ptrdiff_t>(size * index),
                 raw.begin() + static_cast<std::ptrdiff_t>(size * (index + 1)));
    return p;
}

double Psnr(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.bgr.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.bgr.size(); ++i) {
        const double d = static_cast<double>(a.bgr[i]) - b.bgr[i];
        sum += d * d;
    }
    if (sum == 0)
        return 1000;
    const double mse = sum / static_cast<double>(a.bgr.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

std::string FirstDifference(const Picture& a, const Picture& b)
{
    std::ostringstream s;
    if (a.width != b.width || a.height != b.height || a.bgr.size() != b.bgr.size()) {
        s << "sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
        return s.str();
    }
    for (size_t i = 0; i < a.bgr.size(); ++i) {
        if (a.bgr[i] != b.bgr[i]) {
            const size_t pixel = i / 3;
            s << "pixel (" << pixel % a.width << ", " << pixel / a.width << ") channel " << "BGR"[i % 3] << ": "
              << int(a.bgr[i]) << " vs " << int(b.bgr[i]);
            return s.str();
        }
    }
    return "";
}

std::string CheckDibLayout(const uint8_t* dib, uint32_t width, uint32_t height)
{
    if (!dib)
        return "null frame";
    std::ostringstream s;
    const uint32_t stride = pixels::DibStride(width);
    auto field = [&](const char* name, uint32_t got, uint32_t want) {
        if (got != want)
            s << name << " is " << got << ", not " << want << "; ";
    };
    field("biSize", Get32(dib), 40);
    field("biWidth", Get32(dib + 4), width);
    field("biHeight", Get32(dib + 8), height);
    field("biPlanes", dib[12] | dib[13] << 8, 1);
    field("biBitCount", dib[14] | dib[15] << 8, 24);
    field("biCompression", Get32(dib + 16), 0);
    field("biSizeImage", Get32(dib + 20), stride * height);
    field("biClrUsed", Get32(dib + 32), 0);
    const uint8_t* rows = dib + pixels::kDibHeaderSize;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = width * 3; x < stride; ++x)
            if (rows[static_cast<size_t>(y) * stride + x] != 0) {
                s << "padding byte " << x << " of row " << y << " is not zero; ";
                y = height;
                break;
            }
    return s.str();
}

std::unique_ptr<media::decode::FrameEngine> OpenStreamEngine(const media::VideoStream& stream)
{
    std::string error;
    auto packets = stream.OpenPackets(error);
    EXPECT_TRUE(packets) << error;
    if (!packets)
        return nullptr;
    media::decode::EngineSetup setup;
    setup.length = stream.Facts().frames;
    setup.width = stream.Facts().storedWidth;
    setup.height = stream.Facts().storedHeight;
    auto engine = media::decode::FrameEngine::Open(std::move(packets), setup, error);
    EXPECT_TRUE(engine) << error;
    return engine;
}

std::string FetchMd5(media::decode::FrameEngine& engine, uint32_t i)
{
    const AVFrame* picture = nullptr;
    if (!engine.Fetch(i, picture))
        return "failed: " + engine.LastError();
    return PictureMd5(*picture);
}

void ExpectFramesHoweverReached(const media::VideoStream& stream, const std::vector<std::string>& expected,
                                const std::vector<uint32_t>& alone)
{
    const auto n = static_cast<uint32_t>(std::min<size_t>(stream.Facts().frames, expected.size()));
    if (n == 0)
        return;
    auto run = OpenStreamEngine(stream);
    ASSERT_TRUE(run);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(FetchMd5(*run, i), expected[i]) << "frame " << i << " in order";
    auto jumps = OpenStreamEngine(stream);
    ASSERT_TRUE(jumps);
    for (uint32_t i = n; i-- > 0;)
        EXPECT_EQ(FetchMd5(*jumps, i), expected[i]) << "frame " << i << " going back";
    for (uint32_t k = 0; k < n; k += 3)
        EXPECT_EQ(FetchMd5(*jumps, (k * 7) % n), expected[(k * 7) % n]) << "frame " << (k * 7) % n;
    for (const uint32_t i : alone) {
        if (i >= n)
            continue;
        auto single = OpenStreamEngine(stream);
        ASSERT_TRUE(single);
        EXPECT_EQ(FetchMd5(*single, i), expected[i]) << "frame " << i << " alone";
    }
}

void ExpectBatchLikeFetches(media::VideoStream& stream)
{
    std::string error;
    auto batch = media::FrameSource::Open(stream, &error, media::FrameSourceUse::Batches);
    auto fetches = media::FrameSource::Open(stream, &error, media::FrameSourceUse::Fetches);
    ASSERT_TRUE(batch && fetches) << error;
    const uint32_t n = stream.Facts().frames;
    const uint32_t w = stream.Facts().storedWidth, h = stream.Facts().storedHeight;
    if (n == 0)
        return;
    std::vector<uint64_t> backwards(n);
    for (uint32_t i = n; i-- > 0;)
        backwards[i] = DibChecksum(fetches->GetFrame(i), w, h);
    batch->ReadAhead(0, n - 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t sum = DibChecksum(batch->GetFrame(i), w, h);
        ASSERT_NE(sum, 0u) << "frame " << i << " in a batch: " << batch->LastError();
        ASSERT_EQ(sum, backwards[i]) << "frame " << i << " in a batch";
    }
}

}  // namespace avitest
