// Lists of the frames a batch writes, as a user writes them: frame numbers and ranges
// ("10,250,1000-1100") or times ("12.5,00:01:02.5"), on the command line or in a file of one
// item a line ("@FILE"); and the frames they come to in a stream, sorted, each once. A time
// gives the frame on show at that moment: the last frame that starts at or before it. Plain C++.
#pragma once

#include "convert/frame_times.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ListKind : uint8_t { Frames, Times };

struct ListItem {
    std::string text;  // as written, the blanks around it dropped
    size_t line = 0;   // its line in the list file; 0 on the command line
    // Frames: the frame, or the range first ... last.
    uint32_t first = 0;
    uint32_t last = 0;
    TimeValue time;  // Times
};

struct FrameList {
    ListKind kind = ListKind::Frames;
    // The list file, for a list given as "@FILE" ("" for one on the command line), and the name
    // of the option that gave the list ("--frames"), for the messages.
    std::string file;
    std::string option;
    std::vector<ListItem> items;
};

// The value of --frames or --times into `list` (kind and items): items apart by commas, blanks
// around each allowed; or "@FILE", which names a list file (`list.file` set, no items: see
// ReadListFile). "" when taken, else what is wrong, naming the item: "holds 'x2', which is not
// a frame number or a range N-M".
std::string ParseList(ListKind kind, const std::string& text, FrameList& list);

// Reads the items of `list.file`: one a line; blank lines, and a '#' with the rest of its line
// (a comment), are passed over; CR LF line ends and a UTF-8 byte order mark are taken. False
// with `error` when the file cannot be read ("cannot read the list file 'F': REASON"), holds no
// item ("the list file 'F' holds no frame numbers"), or a line holds no item of the list's kind
// ("line 3 of the list file 'F': 'x2' is not a frame number or a range N-M").
bool ReadListFile(FrameList& list, std::string& error);

// The range a list's frames must lie in, and what set each bound ("--start 10", "--end-time
// 2.5"; "" for the stream's own first or last frame), for the messages.
struct ListBounds {
    uint32_t first = 0;
    uint32_t last = 0;
    std::string firstBy;
    std::string lastBy;
};

// The frames of `list` in `timeline`'s stream, sorted, each once. False with `error` naming the
// first item that lies past the stream's end (a time at or past the end of its last frame), or
// outside `bounds`: "frame 5000 lies past the end of the stream (its last frame is 4999)",
// "time 0.5 shows frame 12, before the first frame of the range, 20 (--start 20)".
bool ResolveList(const FrameList& list, const FrameTimeline& timeline, const ListBounds& bounds,
                 std::vector<uint32_t>& frames, std::string& error);
