#include "support/other_containers.h"

#include "support/fixtures.h"

namespace fixtures {

std::string H264Mp4()
{
    return Video("lavf_h264_bpyramid.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 90 -c:v libx264 "
                                           "-g 25 -bf 3 -x264-params b-pyramid=normal -pix_fmt yuv420p");
}

std::string H264Mp4WithEditList() { return Video("lavf_h264_edit.mp4", "-ss 0.37 -i '" + H264Mp4() + "' -c copy"); }

std::string RotatedMp4(int degrees)
{
    return Video("lavf_rotate" + std::to_string(degrees) + ".mp4",
                 "-i '" + H264Mp4() + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees));
}

std::string VariableRateMp4()
{
    return Video("lavf_vfr.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 60 "
                                 "-vf setpts='(N+0.3*sin(N))/25/TB' -fps_mode passthrough -c:v libx264 "
                                 "-g 20 -bf 2 -pix_fmt yuv420p");
}

}  // namespace fixtures
