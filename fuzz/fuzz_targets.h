// The fuzz targets, each the body that libFuzzer calls with one input (libfuzzer_entry.cpp
// makes a program of each), and that the regression test runs over the inputs of earlier
// findings in every build. Each returns 0; a fault shows as a crash or a sanitizer's report.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole video source on a file of the input's bytes.
int FuzzFrameSource(const uint8_t* data, size_t size);
// The AVI container's own parsing (header, index count, movi walk) on the bytes.
int FuzzContainer(const uint8_t* data, size_t size);
// The keyframe sniffer on one chunk (the first byte picks the codec).
int FuzzKeyframeSniffer(const uint8_t* data, size_t size);
// Frame-exact decoding over a packet source made of the input.
int FuzzDecoder(const uint8_t* data, size_t size);
// stillcutter-cli's command line, still names and the duration text.
int FuzzCommandLine(const uint8_t* data, size_t size);
// The MP4 index reader on raw bytes: the top-level boxes, a track's sample tables, its movie
// fragments, and the table made from them.
int FuzzMp4Boxes(const uint8_t* data, size_t size);
// The Matroska index reader on raw bytes: the Segment's head and the walk over its blocks.
int FuzzMkvBlocks(const uint8_t* data, size_t size);
// The index pass over MPEG transport and program streams, the walk that reads a picture back
// from the unit the table names for it, and the cache's encoding of the table.
int FuzzMpegIndex(const uint8_t* data, size_t size);
// The DV pack reader (timecode, recording date and time, display field) on a frame's bytes.
int FuzzDvPacks(const uint8_t* data, size_t size);
