// Name patterns: what a still's file is called, from literal text and fields such as
// "{source}_{frame}". Parsed once and checked, then expanded for every still. The default
// "{timecode}" gives the timecode names of frame_file_name. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stills {

inline constexpr std::string_view kDefaultNamePattern = "{timecode}";

enum class NameField : uint8_t {
    Timecode,  // {timecode}: HH,MM,SS,FF
    Frame,     // {frame}: the frame index, as many digits as the stream's frame count has;
               // {frame:0N}: padded to N digits (1 to 10)
    Time,      // {time}: the presentation time in seconds, three decimals ("12.040")
    Source,    // {source}: the source file's name without its folder and last extension
    // {source_timecode}: the timecode the source states for the frame (a tape's DV subcode, a
    // timecode track, MPEG-2's GOP headers), "HH,MM,SS,FF", ';' before the frames where it is
    // drop-frame; nothing for a frame that has none.
    SourceTimecode,
};

// The facts a still's name is made of, gathered by the caller for each still.
struct StillNaming {
    std::string timecode;     // "HH,MM,SS,FF", from FrameTimecode or TimedFrameTimecode
    uint32_t frame = 0;       // the frame's index in the stream
    uint32_t frameCount = 0;  // the stream's frames, for the width of {frame}
    int64_t timeNum = 0;      // the presentation time counted from the first frame's,
    uint64_t timeDen = 1;     // timeNum / timeDen seconds (timeDen > 0)
    std::string source;       // SourceStem of the source file
    std::string sourceTimecode;  // TimecodeName of the frame's own timecode; "" when it has none
};

class NamePattern {
public:
    // The pattern as it was written.
    const std::string& Text() const { return m_text; }
    bool Uses(NameField field) const;
    // True when {time} is what keeps the names apart ({timecode} and {frame} are absent).
    // Three decimals tell frames apart only at rates up to 1000 frames a second, so the
    // caller then checks that each name differs from the one before it.
    bool UsesOnlyTime() const;
    // True when neither {timecode} nor {frame} is there to keep names apart: the names of a run
    // are then checked before it starts (see StillNamer::FirstNameClash).
    bool NamesMayClash() const;
    // The still's name without folder and extension.
    std::string Name(const StillNaming& facts) const;

private:
    friend std::optional<NamePattern> ParseNamePattern(std::string_view text, std::string& error);

    struct Piece {
        std::string literal;  // when not a field
        std::optional<NameField> field;
        int width = 0;  // {frame:0N}: N; {frame}: 0, from the frame count
    };
    std::string m_text;
    std::vector<Piece> m_pieces;
};

// The pattern `text`, or nothing with `error` set to a message that names it: empty, a '/',
// an unknown field, a '{' not closed, or no field that keeps names apart ({source_timecode}
// counts: a source's timecode is checked frame by frame before a run).
std::optional<NamePattern> ParseNamePattern(std::string_view text, std::string& error);

// The pattern "{timecode}".
NamePattern DefaultNamePattern();

// `path`'s last part without its last extension: "/v/Take.2.mov" gives "Take.2"; a leading
// dot is no extension (".clip" stays ".clip").
std::string SourceStem(std::string_view path);

// directory + "/" + the still's name + "." + extension; the directory used unchanged, as
// MakeFrameFileName does.
std::string StillPath(const std::string& directory, const NamePattern& pattern, const StillNaming& facts,
                      std::string_view extension);

}  // namespace stills
