// Every sample (packet) of one video stream of an MP4/QuickTime, Matroska, MXF or ASF file, in
// the order the file stores them (decode order), as one pass of the demuxer over the file reads
// them: no picture is decoded. The position of a sample in the table is its chunk index, the number
// the decoder tags its packet with (the same role as an AVI chunk's).
//
// The samples an edit list hides (AV_PKT_FLAG_DISCARD: libavformat keeps the pictures before
// the edit's start that later ones are decoded from, and those after its end up to a keyframe)
// are in the table too: they must be decoded. When each is presented before every shown picture
// (the edit's start) or after every one (its end), the first ones are the first LeadingHidden()
// pictures of a straight decode in display order, frame i of the stream is picture
// i + LeadingHidden() of that decode, and the last ones are never asked for.
//
// A sample whose data the end of the file cuts short is read as far as it goes; whether the
// decoder still makes a picture of it is for the opener to find out (MarkPictureless).
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace media::lavf {

struct Sample {
    int64_t pts = AV_NOPTS_VALUE;  // presentation time, in the stream's time base
    int64_t dts = AV_NOPTS_VALUE;  // decode time (Matroska stores none)
    int64_t pos = -1;              // byte position in the file (-1 when unknown)
    int64_t duration = 0;          // the container's duration of the sample (0: unknown)
    bool key = false;              // a sync sample: decoding may start here
    bool hidden = false;           // an edit list hides its picture
    bool partial = false;          // the file ends inside its data (AV_PKT_FLAG_CORRUPT)
    bool pictureless = false;      // the decoder makes no picture of it (a partial sample's)
    // When its picture is presented: pts, or for a stream that stores decode times only (the
    // Matroska tracks in VfW compatibility mode, whose frames come as an AVI's do) its dts,
    // the pictures then taking the times in display order. Set by Finish().
    int64_t time = AV_NOPTS_VALUE;
};

class SampleTable {
public:
    // Adds the packet just read (in decode order).
    void Add(const AVPacket& packet);
    // Adds a sample read from the container's index (in decode order).
    void Add(const Sample& sample) { m_samples.push_back(sample); }
    // After the last Add: makes the lookups below.
    void Finish();

    const std::vector<Sample>& Samples() const { return m_samples; }
    int64_t Size() const { return static_cast<int64_t>(m_samples.size()); }

    // The chunks decoding may start at, ascending.
    const std::vector<int64_t>& Keyframes() const { return m_keyframes; }

    // The samples of keyframe `keyframe`'s stretch (up to the next keyframe) presented before
    // it; -1 when a sample of the stretch has no presentation time of its own (decode times
    // only) or makes no picture.
    int64_t LeadingPictures(int64_t keyframe) const;

    // Pictures the edit list hides before the first shown one; -1 when a hidden picture is
    // presented between shown ones (an edit list this program cannot follow).
    int64_t LeadingHidden() const { return m_leadingHidden; }
    // Frames a straight decode presents: the samples no edit list hides that make a picture.
    int64_t Presented() const { return Size() - m_hidden - m_pictureless; }

    // After Finish: the decoder makes no picture of sample `chunk` (its data cut short).
    void MarkPictureless(int64_t chunk);

    // The chunk of a packet read after a seek: the sample at the same byte position with the
    // same timestamps; -1 when there is none. (The frames of one ASF data packet share its
    // position; their times tell them apart.)
    int64_t ChunkOf(const AVPacket& packet) const;

    // The presentation times of the presented samples, in display order (ascending); empty
    // when a presented sample has none.
    std::vector<int64_t> PresentationTimes() const;

private:
    // Counts the hidden and pictureless samples and where the hidden ones are presented.
    void Count();

    std::vector<Sample> m_samples;
    std::vector<int64_t> m_keyframes;
    std::vector<int64_t> m_byPosition;  // chunks ordered by (pos, pts, dts)
    int64_t m_hidden = 0;
    int64_t m_pictureless = 0;
    int64_t m_leadingHidden = 0;
    bool m_decodeTimesOnly = false;  // `time` holds decode times
};

}  // namespace media::lavf
