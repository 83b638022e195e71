// The picture finders of each codec (picture_finder.h), made by PictureFinder::For.
#pragma once

#include "media/es/picture_finder.h"

#include <memory>

namespace media::es {

std::unique_ptr<PictureFinder> MakeMpeg12Finder();
std::unique_ptr<PictureFinder> MakeH264Finder();
std::unique_ptr<PictureFinder> MakeHevcFinder();
std::unique_ptr<PictureFinder> MakeMpeg4Finder();

}  // namespace media::es
