#include "media/video_facts.h"

namespace media {

const char* CountSourceName(CountSource source)
{
    switch (source) {
    case CountSource::Header: return "header";
    case CountSource::Index: return "index";
    case CountSource::Movi: return "movi";
    case CountSource::SampleTable: return "sample_table";
    case CountSource::DemuxPass: return "demux_pass";
    case CountSource::FrameSize: return "frame_size";
    }
    return "header";
}

}  // namespace media
