// An AVI file opened for its first video stream: the stream's header fields and length as the
// file gives them (what its headers say, checked against its index and, where they cannot be
// trusted, against the chunks it holds), and packet sources over the stream.
#pragma once

#include "media/avi/avi_packet_source.h"
#include "media/avi/stream_info.h"
#include "media/opened_video.h"
#include "media/packet_source.h"

#include <memory>
#include <string>

namespace media::avi {

class AviContainer {
public:
    // Opens the first video stream of the AVI file at `path`. Null, with `error` set to the
    // library's detail, when the file cannot be opened, is no AVI file, holds no video stream
    // or no usable frame size; kOpenCancelled when `control` cancels the walk over its chunks.
    static std::unique_ptr<AviContainer> Open(const std::string& path, std::string& error,
                                              const OpenControl& control = {});

    const AviStreamInfo& Info() const { return m_info; }

    // A packet source over the stream, a demuxer of its own. Null, with `error` set, when the
    // file cannot be opened again.
    std::unique_ptr<PacketSource> OpenPackets(std::string& error) const;

private:
    AviContainer() = default;

    AviStreamPlace m_place;
    std::unique_ptr<Demuxer> m_demux;  // keeps the file open for the life of the stream
    AviStreamInfo m_info;
};

}  // namespace media::avi
