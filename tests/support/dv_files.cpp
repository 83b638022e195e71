#include "support/dv_files.h"

#include "support/fixtures.h"

namespace fixtures {

std::string PalDv(const std::string& timecode, int seconds)
{
    std::string name = "dv_pal_" + timecode + "_" + std::to_string(seconds) + ".dv";
    for (char& c : name)
        if (c == ':' || c == ';')
            c = '-';
    return Video(name, "-f lavfi -i testsrc2=size=720x576:rate=25 -t " + std::to_string(seconds) +
                           " -pix_fmt yuv420p -c:v dvvideo -timecode '" + timecode +
                           "' -metadata creation_time=2021-06-15T13:45:30Z -f dv");
}

std::string NtscDv()
{
    return Video("dv_ntsc.dv", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 2 -pix_fmt yuv411p "
                               "-c:v dvvideo -timecode '00:59:59;28' -metadata creation_time=1999-12-31T23:59:58Z "
                               "-f dv");
}

std::string WidePalDv()
{
    return Video("dv_pal_wide.dv", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -vf setdar=16/9 -pix_fmt yuv420p "
                                   "-c:v dvvideo -f dv");
}

}  // namespace fixtures
