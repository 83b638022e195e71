// convert --list: the frames a run would write, without writing anything.
#pragma once

#include "frame_selection.h"

#include <string>

class StillNamer;
namespace media {
class FrameSource;
}

// Prints the frames of `selection` on standard output, one a line: the frame's index, its time
// in seconds (six decimals; empty without a rate), its still's file name (no folder), why it
// is chosen and its score (empty where there is none), apart by tabs; or, with `json`, one JSON
// document: {"file": FILE, "stills": [{"frame", "time" (null without a rate), "file", "reason",
// "score" (null where there is none)}, ...]}. Returns kExitOk, or kExitFailure after the
// message when standard output cannot be written.
int PrintSelection(const Selection& selection, const StillNamer& namer, const std::string& file, bool json);
// The same for a selection that looks at the pictures: its run is decoded and analysed by
// `frames` as a conversion would, and each frame is printed as it is chosen, with its measure
// as its score (a line at a time, as they are found). kExitFailure after the message when a
// frame cannot be decoded or analysed; 128 + the signal after a message when a stop was asked
// for (the list is then cut short, a JSON document left unclosed).
int PrintChosen(const Selection& selection, media::FrameSource& frames, const StillNamer& namer,
                const std::string& file, bool json);
