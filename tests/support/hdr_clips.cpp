#include "support/hdr_clips.h"

#include "support/fixtures.h"

namespace fixtures {

namespace {

std::string HevcTenBit(const std::string& name, const std::string& source, const char* transfer)
{
    return Video(name, source + " -c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error:colorprim=bt2020:"
                                "transfer=" + transfer + ":colormatrix=bt2020nc -f mp4");
}

}  // namespace

std::string PqGreyClip()
{
    return HevcTenBit("hdr_pq_grey.mp4", "-f lavfi -i color=c=0x808080:size=64x48:rate=25 -frames:v 3", "smpte2084");
}

std::string HlgGreyClip()
{
    return HevcTenBit("hdr_hlg_grey.mp4", "-f lavfi -i color=c=0xB0B0B0:size=64x48:rate=25 -frames:v 3",
                      "arib-std-b67");
}

std::string PqPictureClip()
{
    return HevcTenBit("hdr_pq_picture.mp4", "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6", "smpte2084");
}

}  // namespace fixtures
