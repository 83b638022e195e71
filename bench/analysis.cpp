// What the frame choices' measures cost on 1080p pictures, against decoding them: each file's
// pictures decoded on one thread, and each picture, as it comes out, measured: its small
// picture, the shot and duplicate differences from the one before, its sharpness; each timed
// apart in the thread's own processor time, the best of the rounds, per frame.
//
//   bench_analysis [--work DIR] [--rounds N]
#include "bench_fixture.h"

#include "media/analysis/picture_differences.h"
#include "media/analysis/sharpness.h"
#include "media/analysis/small_picture.h"
#include "media/ffmpeg/ffmpeg_util.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The time this thread has run (other programs on the machine do not count).
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
};

double MsSince(double start) { return Clock::now() - start; }

// Decodes every picture of the file's first video stream on one thread, handing each to `take`
// as it comes out (while it is in the cache, as a run's pictures are when they are analysed);
// the time spent decoding, `take` left out, in `ms`. False when the file cannot be decoded.
bool DecodeAll(const std::string& path, const std::function<void(const AVFrame&)>& take, double& ms)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar);
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    media::PacketPtr packet(av_packet_alloc());
    media::FramePtr picture(av_frame_alloc());
    ms = 0;
    const auto timed = [&ms](auto&& step) {
        const auto start = Clock::now();
        const int result = step();
        ms += MsSince(start);
        return result;
    };
    const auto drain = [&] {
        while (timed([&] { return avcodec_receive_frame(decoder.get(), picture.get()); }) >= 0) {
            take(*picture);
            av_frame_unref(picture.get());
        }
    };
    while (timed([&] { return av_read_frame(format, packet.get()); }) >= 0) {
        if (packet->stream_index == stream && timed([&] { return avcodec_send_packet(decoder.get(), packet.get()); }) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::Options options;
    options.work = "bench-work";
    options.rounds = 3;
    options = bench::ParseOptions(argc, argv, options);
    const bench::Fixture fixtures[] = {
        {"h264_1080p", "1920x1080", "-c:v libx264 -preset medium -crf 20 -g 60 -pix_fmt yuv420p", "mp4"},
        {"h264_1080p_10bit", "1920x1080", "-c:v libx264 -preset medium -crf 20 -g 60 -pix_fmt yuv420p10le", "mp4"},
    };
    std::printf("%-18s %10s %10s %10s %10s %10s   (ms a frame)\n", "file", "decode", "small", "shot", "duplicate",
                "sharpness");
    for (const bench::Fixture& f : fixtures) {
        const std::string path = options.work + "/analysis_" + f.name + "." + f.container;
        if (!bench::MakeFixture(f, path, 100)) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            return 1;
        }
        double decodeMs = 1e30, smallMs = 1e30, shotMs = 1e30, duplicateMs = 1e30, sharpMs = 1e30;
        double sink = 0;
        double n = 0;
        for (int round = 0; round < options.rounds; ++round) {
            media::analysis::SmallPictureMaker maker;
            media::analysis::SharpnessMeter meter;
            media::analysis::SmallPicture small[2];
            std::string error;
            double times[4] = {0, 0, 0, 0};
            int count = 0;
            const auto take = [&](const AVFrame& picture) {
                media::analysis::SmallPicture& now = small[count % 2];
                const media::analysis::SmallPicture& before = small[(count + 1) % 2];
                auto start = Clock::now();
                maker.Make(picture, now, error);
                times[0] += MsSince(start);
                if (count > 0) {
                    start = Clock::now();
                    sink += media::analysis::ShotDifference(now, before);
                    times[1] += MsSince(start);
                    start = Clock::now();
                    sink += media::analysis::DuplicateDifference(now, before);
                    times[2] += MsSince(start);
                }
                start = Clock::now();
                double sharpness = 0;
                meter.Measure(picture, sharpness, error);
                sink += sharpness;
                times[3] += MsSince(start);
                ++count;
            };
            double ms = 0;
            if (!DecodeAll(path, take, ms) || count < 2) {
                std::fprintf(stderr, "cannot decode %s\n", path.c_str());
                return 1;
            }
            n = count;
            decodeMs = std::min(decodeMs, ms / n);
            smallMs = std::min(smallMs, times[0] / n);
            shotMs = std::min(shotMs, times[1] / (n - 1));
            duplicateMs = std::min(duplicateMs, times[2] / (n - 1));
            sharpMs = std::min(sharpMs, times[3] / n);
        }
        std::printf("%-18s %10.3f %10.3f %10.3f %10.3f %10.3f%s\n", f.name, decodeMs, smallMs, shotMs, duplicateMs,
                    sharpMs, sink < 0 ? " " : "");
    }
    return 0;
}
