#include "media/picture/deinterlace_settings.h"

#include "media/picture/field_flags.h"

namespace media::picture {

bool Deinterlaces(const DeinterlaceSettings& settings, const AVFrame& picture)
{
    return settings.frames == DeinterlaceFrames::All || !settings.codecFlagsPictures || FlaggedInterlaced(picture);
}

bool TopFieldFirst(const DeinterlaceSettings& settings, const AVFrame& picture)
{
    switch (settings.order) {
    case FieldOrderChoice::Top: return true;
    case FieldOrderChoice::Bottom: return false;
    case FieldOrderChoice::Stream: break;
    }
    if (settings.codecFlagsPictures && FlaggedInterlaced(picture))
        return FlaggedTopFieldFirst(picture);
    return true;
}

}  // namespace media::picture
