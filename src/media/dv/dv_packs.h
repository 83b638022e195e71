// The packs in which a DV frame states things of itself: five bytes each, the first naming the
// pack, in the subcode blocks (six sync blocks of one pack each) and the VAUX blocks (fifteen
// packs each) of every DIF sequence. Tape writes every pack many times over, so a dropout that
// spoils one copy leaves others. Bytes in, values out: nothing here reads a file.
#pragma once

#include "media/source_timecode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace media::dv {

struct RecordingDate {
    uint32_t year = 0;  // four digits
    uint32_t month = 0;
    uint32_t day = 0;
};

struct RecordingTime {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
};

// What a frame's packs state, each from the first pack of its kind that holds a valid value; a
// pack of 0xFF bytes (no information), or one whose digits are no digits or out of their
// range, states nothing.
struct FramePacks {
    std::optional<SourceTimecode> timecode;  // the subcode's timecode pack (0x13)
    std::optional<RecordingDate> date;       // the recording date pack (0x62), VAUX or subcode
    std::optional<RecordingTime> time;       // the recording time pack (0x63), VAUX or subcode
    // The VAUX source control pack's (0x61) display field: true for 16:9, false for 4:3.
    std::optional<bool> wide;

    // "YYYY-MM-DD HH:MM:SS"; "" unless both the date and the time are stated.
    std::string RecordedAt() const;
};

// Adds what one DIF sequence's control blocks state to `packs`, keeping what it holds already.
// `control` is the sequence's first bytes, up to its kControlBytes (header, subcode and VAUX
// blocks); of fewer, the blocks it holds whole are read. `timecodeFps` is the frames a second
// the timecode counts, as the frame's profile says (25, 30, 50 or 60): the timecode's frame
// number must be below it, and its drop-frame flag counts only at 30 and 60 (625-line systems
// use that bit for something else).
void AddSequencePacks(std::span<const uint8_t> control, uint32_t timecodeFps, FramePacks& packs);

// What a frame's bytes state: the control blocks of each of its DIF sequences in turn (of a
// frame cut short, those it holds).
FramePacks ReadFramePacks(std::span<const uint8_t> frame, uint32_t timecodeFps);

}  // namespace media::dv
