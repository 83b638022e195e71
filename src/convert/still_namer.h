// The names of a stream's stills, for both programs: a name pattern expanded with each frame's
// facts (its timecode, index, presentation time, the source's name), in the output folder, with
// the extension of the still format. Also the exact presentation time of a frame, which the
// manifest and the text written into stills give. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/decode/frame_run.h"
#include "stills/name_pattern.h"
#include "stills/still_format.h"

namespace media {
class VideoStream;
}

struct FrameTime {
    int64_t num = 0;  // seconds from the first frame's presentation: num / den
    uint64_t den = 1;
};

class StillNamer {
public:
    // `stream` must outlive the namer; `source` is the path of the file it was opened from.
    StillNamer(const media::VideoStream& stream, std::string directory, stills::NamePattern pattern,
               stills::StillFormatId format, const std::string& source);

    // Frame `frame`'s still: nothing when its timecode is asked for and the rate cannot name
    // frames (below 1 frame a second, or too many to count in the timecode's arithmetic), or
    // its time and the stream has no rate.
    std::optional<std::string> Name(uint32_t frame) const;
    // "HH,MM,SS,FF", or empty when the rate cannot name the frame.
    std::string Timecode(uint32_t frame) const;
    // When frame `frame` is presented, from the first frame; nothing without a rate.
    std::optional<FrameTime> Time(uint32_t frame) const;
    const stills::NamePattern& Pattern() const { return m_pattern; }

    // Two frames of `run` (every step-th of a range, or a list) that a pattern without
    // {timecode} and {frame} names the same (one that only {time} keeps apart does so above 1000
    // frames a second; one that {source_timecode} keeps apart where the source's timecode
    // repeats or is missing): the first frame whose name an earlier one has, and that earlier
    // one; nothing when every name differs. A frame the pattern names with nothing clashes with
    // itself.
    struct NameClash {
        uint32_t earlier = 0;
        uint32_t frame = 0;
    };
    std::optional<NameClash> FirstNameClash(const media::decode::FrameRun& run) const;

private:
    // What frame `frame`'s name is made of; nothing where Name gives none.
    std::optional<stills::StillNaming> Facts(uint32_t frame) const;

    const media::VideoStream& m_stream;
    std::string m_directory;
    stills::NamePattern m_pattern;
    std::string m_extension;
    std::string m_source;  // the file's name without folder and extension
};
