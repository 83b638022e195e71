// The clips the analysis tests run on (support/analysis_fixtures.h), and the decoding of a
// clip's frames through the frame engine, as the programs decode them.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "support/analysis_fixtures.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace analysisclips {

// Decodes frames 0 ... last of the clip at `path` with the frame engine, in order, handing each
// picture to `frame` (a reference of its own). Fails the test when a frame cannot be decoded.
void DecodeFrames(const std::string& path, const std::function<void(uint32_t index, const AVFrame& picture)>& frame);

}  // namespace analysisclips
