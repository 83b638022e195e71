/*
 * Builds the analysis test clips by handing fixtures::Video a file name and an ffmpeg argument
 * string. The arguments are lavfi sources as inputs, then a filter graph that trims, overlays,
 * scrolls, fades or blurs them and joins the pieces, then the coding's encoder arguments. Each
 * file name holds the coding's name and extension, so each coding gets a file of its own.
 */
#include "support/analysis_fixtures.h"

#include "support/fixtures.h"

#include <map>
#include <vector>

namespace analysisclips {

std::string ShotsClip(const Coding& coding)
{
    // Every full-size input shares this size and rate, so concat can join the shots. The 80 x 80
    // square is only overlaid, never concatenated.
    const std::string size = "s=640x360:r=25";
    // mandelbrot has no d= and runs on, so trim=end_frame=30 keeps its first 30 frames. split=3
    // copies the one square into three shots. The flash enable counts frames within its shot, so
    // 12 and 13 land at 60+12=72 and 73 overall. format and setsar on every branch give concat
    // matching streams.
    return fixtures::Video(
        std::string("analysis_shots_") + coding.name + coding.extension,
        "-f lavfi -i testsrc2=" + size + ":d=1.2 "
        "-f lavfi -i mandelbrot=" + size + " "
        "-f lavfi -i smptebars=" + size + ":d=1.2 "
        "-f lavfi -i color=c=0xC83C3C:" + size + ":d=1.2 "
        "-f lavfi -i color=c=0x3C50E6:" + size + ":d=1.2 "
        "-f lavfi -i smptehdbars=" + size + ":d=1.6 "
        "-f lavfi -i color=c=yellow:s=80x80:r=25:d=1.2 "
        "-filter_complex \""
        "[6]split=3[k1][k2][k3];"
        "[0]format=yuv420p,setsar=1[a];"
        "[1]trim=end_frame=30,setpts=PTS-STARTPTS,format=yuv420p,setsar=1[b];"
        "[2][k1]overlay=x='40+4*n':y=140,scroll=h=0.004,eq=brightness=0.6:enable='between(n,12,13)',"
        "format=yuv420p,setsar=1[c];"
        "[3][k2]overlay=x='100+6*n':y=100,format=yuv420p,setsar=1[d];"
        "[4][k3]overlay=x='100+6*n':y=100,fade=t=out:start_frame=20:nb_frames=10,format=yuv420p,setsar=1[e];"
        "[5]scroll=h=0.03,fade=t=in:start_frame=0:nb_frames=10,format=yuv420p,setsar=1[f];"
        "[a][b][c][d][e][f]concat=n=6:v=1:a=0\" " +
            coding.arguments);
}

std::string RepeatsClip(const Coding& coding)
{
    // loop=19:size=1 repeats the single trimmed frame 19 more times, 20 in all, and setpts=N/25/TB
    // restamps them at 25 a second. fps=25 doubles every frame of the 12.5 fps source: 1.6 s gives
    // 40 frames. loop=39 gives 40 copies of the wide still, and crop x='n' pans them.
    return fixtures::Video(
        std::string("analysis_repeats_") + coding.name + coding.extension,
        std::string("-f lavfi -i mandelbrot=s=640x360:r=25 ")+
        "-f lavfi -i testsrc2=s=640x360:r=12.5:d=1.6 "
        "-f lavfi -i mandelbrot=s=1280x360:r=25 "
        "-filter_complex \""
        "[0]trim=end_frame=1,loop=loop=19:size=1,setpts=N/25/TB,noise=alls=4:allf=t,format=yuv420p,setsar=1[a];"
        "[1]fps=25,noise=alls=4:allf=t,format=yuv420p,setsar=1[b];"
        "[2]trim=end_frame=1,loop=loop=39:size=1,setpts=N/25/TB,crop=640:360:x='n':y=0,noise=alls=4:allf=t,"
        "format=yuv420p,setsar=1[c];"
        "[a][b][c]concat=n=3:v=1:a=0\" " +
            coding.arguments);
}

std::string MotionBlurClip(const Coding& coding, const std::vector<int>& blurLengths)
{
    // One box filter a length, on the frames of that length: a row of ones over their count.
    std::map<int, std::vector<size_t>> framesOf;
    // Lengths of 1 or less get no filter. Frames sharing a length are grouped so each length adds
    // one convolution.
    for (size_t i = 0; i < blurLengths.size(); ++i)
        if (blurLengths[i] > 1)
            framesOf[blurLengths[i]].push_back(i);
    // The source is 1280 wide, so a 640 crop at x=n pans one sample a frame. The blurs are
    // appended after it, so they act on the panned picture.
    std::string filters = "crop=640:360:x='n':y=0";
    std::string name;
    // The lengths, each after an underscore, go into the file name: {1, 3, 3} gives "_1_3_3", so
    // different lengths never share a file.
    for (int length : blurLengths)
        name += "_" + std::to_string(length);
    for (const auto& [length, frames] : framesOf) {
        // For length 3 the row is "1 1 1". Divided by rdiv=1/3, it is a horizontal box average
        // along the pan.
        std::string row = "1";
        for (int k = 1; k < length; ++k)
            row += " 1";
        std::string enable;
        // The terms are joined by "+", e.g. "eq(n,1)+eq(n,2)", which is non-zero only on the
        // listed frames.
        for (size_t f : frames)
            enable += (enable.empty() ? "" : "+") + std::string("eq(n,") + std::to_string(f) + ")";
        filters += ",convolution=";
        // The same one-row kernel goes on planes 0, 1 and 2, with mode=row so the matrix is read
        // as a row.
        for (int plane = 0; plane < 3; ++plane) {
            const std::string p = std::to_string(plane);
            filters += (plane ? ":" : "") + p + "m='" + row + "':" + p + "rdiv=1/" + std::to_string(length) + ":" + p +
                       "mode=row";
        }
        filters += ":enable='" + enable + "'";
    }
    // loop=size()-1 turns the one trimmed frame into blurLengths.size() frames: 4 lengths give
    // loop=3.
    return fixtures::Video(std::string("analysis_blur") + name + "_" + coding.name + coding.extension,
                           "-f lavfi -i mandelbrot=s=1280x360:r=25 -vf \"trim=end_frame=1,loop=loop=" +
                               std::to_string(blurLengths.size() - 1) + ":size=1,setpts=N/25/TB," + filters +
                               ",setsar=1\" " + coding.arguments);
}

}  // namespace analysisclips
