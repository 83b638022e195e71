#include "media/picture/field_flags.h"

namespace media::picture {

bool FlaggedInterlaced(const AVFrame& picture)
{
#ifdef AV_FRAME_FLAG_INTERLACED
    return picture.flags & AV_FRAME_FLAG_INTERLACED;
#else
    return picture.interlaced_frame;
#endif
}

bool FlaggedTopFieldFirst(const AVFrame& picture)
{
#ifdef AV_FRAME_FLAG_TOP_FIELD_FIRST
    return picture.flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    return picture.top_field_first;
#endif
}

void SetFieldFlags(AVFrame& picture, bool interlaced, bool topFieldFirst)
{
#ifdef AV_FRAME_FLAG_INTERLACED
    picture.flags = (picture.flags & ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST)) |
                    (interlaced ? AV_FRAME_FLAG_INTERLACED : 0) | (topFieldFirst ? AV_FRAME_FLAG_TOP_FIELD_FIRST : 0);
#else
    picture.interlaced_frame = interlaced;
    picture.top_field_first = topFieldFirst;
#endif
}

}  // namespace media::picture
