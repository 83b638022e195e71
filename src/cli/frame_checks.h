// Checks shared by convert and frame before anything is written; each prints its one-line
// message and returns false on a refusal.
#pragma once

#include "video_input.h"

#include <string>

// The frames fit the still's layout: at most 65,535 pixels each way and 3 x w x h < 2^32
// (6 x w x h for 16 bits a sample).
bool CheckStillSize(const media::VideoFacts& facts);
bool CheckStillSize(uint32_t width, uint32_t height, int bitsPerSample);

// The rate can name frames (at least 1 frame a second, fixed-point rate within 32 bits), or
// the stream is variable-rate with a clock for each frame. Fails with the message otherwise.
// `clocks`: how many frames have a clock (VideoStream::Clocks()).
bool CheckNamingRate(const std::string& file, const media::VideoFacts& facts, size_t clocks);

// A frame of the stream may be saved under a name of its own: the rate is at least 1 frame a
// second (as the dialog program's Save Just This Frame requires).
bool CheckSavingRate(const std::string& file, const media::VideoFacts& facts);

// frame's OUT: the image format its extension names when that is one no still is written in
// ("BMP" for "f.bmp" or "F.BMP"), else nothing. The extension is what follows the last dot of
// the last part of the path, that part not starting with it (".bmp" names no format). Names
// ending as a still format's (.tif, .tiff, .png, .jpg, .jpeg), with no extension, or with one of
// no image format ("f.dat") name none.
const char* OtherImageFormat(const std::string& path);

// frame's OUT names no image format that stills are not written in, which the still's data would
// belie. A refusal is a usage error, printed here.
bool CheckStillFileName(const std::string& out);

// `folder` exists and is a folder.
bool CheckOutputFolder(const std::string& folder);

// The reason of the last failed system call, for a message.
std::string SystemReason();
