// Why a video could not be opened, in one line, worded once for both programs: the command
// line prints it after its name, the window shows it under "Unable to read the selected file.".
#pragma once

#include "media/video_stream.h"

#include <string>

// The container could not be read (`detail`: the reader's reason, may be empty).
std::string CannotReadText(const std::string& path, const std::string& detail);
// The file was not opened: no video file of a kind the programs read (missing, a folder,
// empty, of an unknown kind: the reason alone, which names the file), or one that cannot be read.
std::string CannotOpenText(const std::string& path, const media::OpenFailure& failure);
// The stream was read but has no decoder here.
std::string CannotDecodeText(const std::string& path, const std::string& detail);
// The stream holds no frame.
std::string NoFramesText(const std::string& path);
