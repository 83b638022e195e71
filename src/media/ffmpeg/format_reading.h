// A container's file through libavformat, for every container part of the engine: opened with
// one demuxer (no probing), its first video stream picked, and that stream's packets read.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#include <memory>

namespace media {

using FormatContextPtr = std::unique_ptr<AVFormatContext, AddressDeleter<AVFormatContext, avformat_close_input>>;

struct OpenedFormat {
    FormatContextPtr context;
    AVStream* video = nullptr;  // the first video stream (never an attached picture); null: none
};

// Opens `path` with the demuxer `format`, guessing no timestamps (they would depend on what was
// read before a seek) and with no parser between the file and the decoder (one packet is one
// chunk or sample, as the file stores it); picks the first video stream and discards every other
// one. Returns libavformat's result: below 0 when the file could not be opened.
inline int OpenFormat(const std::string& path, const AVInputFormat* format, OpenedFormat& out)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return AVERROR(ENOMEM);
    raw->flags |= AVFMT_FLAG_NOFILLIN | AVFMT_FLAG_NOPARSE;
    const int rc = avformat_open_input(&raw, path.c_str(), format, nullptr);  // frees `raw` on failure
    if (rc < 0)
        return rc;
    out.context.reset(raw);
    out.video = nullptr;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* st = raw->streams[i];
        if (!out.video && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            out.video = st;
        else
            st->discard = AVDISCARD_ALL;
    }
    return 0;
}

// Reads the next packet of stream `stream` into `packet`. False at the end of the data, with
// `error` empty, or on a read error, with `error` saying what failed.
inline bool ReadStreamPacket(AVFormatContext& format, int stream, AVPacket* packet, std::string& error)
{
    constexpr int kMaxReadErrors = 8;  // consecutive errors after which the data is taken to end
    int errors = 0;
    for (;;) {
        av_packet_unref(packet);
        const int rc = av_read_frame(&format, packet);
        if (rc == AVERROR_EOF)
            return false;
        if (rc < 0) {
            error = DescribeError("reading the video stream", rc);
            if (rc == AVERROR(EAGAIN) && ++errors < kMaxReadErrors)
                continue;
            return false;
        }
        errors = 0;
        if (packet->stream_index == stream)
            return true;
    }
}

}  // namespace media
