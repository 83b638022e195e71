// The owning handle of a libswscale context, and the names of the pixel layouts, for the
// colour converters.
#pragma once

#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/frame_image.h"
#include "pixels/frame_layout.h"
#include "pixels/red_blue_swap.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>

namespace media::colour {

using SwsContextPtr = std::unique_ptr<SwsContext, Deleter<SwsContext, sws_freeContext>>;

using pixels::FrameImage;
using pixels::FrameLayout;
using pixels::SwapRedBlue;

}  // namespace media::colour
