// convert --list: the frames a run would write, without writing anything.
#pragma once

#include "frame_selection.h"

#include <string>

class StillNamer;

// Prints the frames of `selection` on standard output, one a line: the frame's index, its time
// in seconds (six decimals; empty without a rate), its still's file name (no folder) and why it
// is chosen, apart by tabs; or, with `json`, one JSON document: {"file": FILE, "stills": [{"frame",
// "time" (null without a rate), "file", "reason", "score" (null where there is none)}, ...]}.
// Returns kExitOk, or kExitFailure after the message when standard output cannot be written.
int PrintSelection(const Selection& selection, const StillNamer& namer, const std::string& file, bool json);
