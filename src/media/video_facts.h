// What a video stream is, in terms that belong to no kind of file: every container's opening
// step fills one, and everything above the containers (the frame source, the programs, `info`)
// reads it. Plain data; no container's header fields.
#pragma once

#include "media/hdr_facts.h"
#include "media/source_timecode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// A ratio of two whole numbers as the file states it (not reduced: an AVI's 30000/1001 stays so).
struct Fraction {
    int64_t num = 0;
    int64_t den = 0;

    bool Valid() const { return num > 0 && den > 0; }
    bool operator==(const Fraction&) const = default;
};

// Where the frame count comes from.
enum class CountSource {
    Header,       // the stream's header, confirmed by the file's index
    Index,        // the index, where the header says 0 or more than it lists
    Movi,         // the chunks the file holds (an AVI without a usable index or header)
    SampleTable,  // an MP4's sample tables (after the edit list)
    DemuxPass,    // a pass over the file's packets, decoding nothing
    FrameSize,    // the file's size over the frame size (raw DV: frames of one size, nothing else)
};

// The name `info` gives a count source ("header", "index", "movi", "sample_table", "demux_pass",
// "frame_size").
const char* CountSourceName(CountSource source);

// Where the sample aspect ratio comes from.
enum class AspectSource { None, Container, CodecHeaders };

// The colour description the container states, each field as the number it stores (FFmpeg's
// numbering: AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace, AVColorRange,
// AVChromaLocation). A number outside the enumeration is kept as a number, never cast.
struct ColourFacts {
    int primaries = 2;       // unspecified
    int transfer = 2;        // unspecified
    int matrix = 2;          // unspecified
    int range = 0;           // unspecified
    int chromaLocation = 0;  // unspecified
};

struct VideoFacts {
    // The kind of file, as the registry of kinds names it ("AVI", "MP4/QuickTime",
    // "Matroska/WebM", "DV"); set when the file is opened through it.
    std::string kind;
    // Which of the file's streams this is, where a container may hold several and names them
    // ("program 1, PID 0x0100" in a transport stream, "stream 0xE0" in a program stream);
    // empty where the kind says nothing more than "the first video stream".
    std::string stream;

    // The pictures as stored (an AVI's frame rectangle, an MP4's track size)...
    uint32_t storedWidth = 0;
    uint32_t storedHeight = 0;
    // ...and the clockwise quarter turns that stand them upright (a phone's display matrix).
    int turns = 0;
    // The size of the stills, turned upright.
    uint32_t UprightWidth() const { return turns % 2 ? storedHeight : storedWidth; }
    uint32_t UprightHeight() const { return turns % 2 ? storedWidth : storedHeight; }

    // Frames a straight decode from the start presents, and where that count comes from.
    uint32_t frames = 0;
    CountSource framesFrom = CountSource::Header;

    // Frames a second: the rate the file states for a constant-rate stream, the average of a
    // variable-rate one (whose frames are then named by when they are presented). Not valid when
    // the file states none.
    Fraction rate;
    bool variableRate = false;
    // rate.num / rate.den in double precision, as the programs show it (a division of doubles:
    // infinite or not a number for a rate whose scale is 0, never a trap).
    double Fps() const { return static_cast<double>(rate.num) / static_cast<double>(rate.den); }

    // Each frame's presentation time, ascending, in ticks of `timeBase` seconds, where the
    // container has them (empty for AVI, whose frames are evenly spaced by definition).
    Fraction timeBase;
    std::vector<int64_t> presentationTimes;

    // The sample aspect ratio the file states (reduced), and where it states it.
    Fraction sampleAspect;
    AspectSource sampleAspectFrom = AspectSource::None;

    // The codec: FFmpeg's name of the decoder's codec, and the container's own code for it
    // (an AVI's or an MP4's four characters); 0 when the container gives none as a number...
    std::string codecName;
    uint32_t codecTag = 0;
    // ...or its name in text where the container names codecs so (a Matroska track's CodecID,
    // "V_MPEG4/ISO/AVC"); "" where it does not.
    std::string codecId;

    ColourFacts colour;
    // Mastering display, content light levels and Dolby Vision configuration, where stated.
    HdrFacts hdr;
    // The source's own timecode of frame 0, where the file states one, and the frames a second
    // it counts (25; 30 for 30000/1001, drop-frame or not); 0 where it states none.
    std::optional<SourceTimecode> startTimecode;
    uint32_t timecodeFps = 0;
    // When the recording was made, as the source states it for its first frame (DV's recording
    // date and time: "YYYY-MM-DD HH:MM:SS"); empty where it states none.
    std::string recordedAt;
};

}  // namespace media
