// Fixture videos in MP4 and Matroska, shared by the tests of every layer (made once per build
// folder by the ffmpeg command line, as every fixture).
#pragma once

#include <string>

namespace fixtures {

// 160 x 120, 25 frames a second, 90 frames of H.264 with a B-pyramid, closed GOPs of 25.
std::string H264Mp4();
// The same from 0.37 s on, copied: the GOP before is kept, and an edit list hides its pictures
// before that time.
std::string H264Mp4WithEditList();
// The same with its display matrix turning it `degrees` (0, 90, 180, 270).
std::string RotatedMp4(int degrees);
// 60 frames whose presentation steps jitter by up to 0.6 of a frame around 1/25 s.
std::string VariableRateMp4();
// H264Mp4 with its edit list presenting `frames` frames from frame `first` on, as an editor
// writes a clip trimmed at its start, its end or both (a scratch file).
std::string H264Mp4Trimmed(int first, int frames);

// The first `bytes` of the file at `path`, as a recording that stopped leaves it, in a scratch
// file called `name`.
std::string CutShort(const std::string& path, size_t bytes, const std::string& name);

// 320 x 240, 25 frames a second, 250 frames of lossless H.264 (about 2 MB), in a Matroska file
// written to a pipe: the muxer could not go back, so the file has no cues (and no duration),
// and its opening passes over every packet.
std::string MatroskaWithoutCues();

}  // namespace fixtures
