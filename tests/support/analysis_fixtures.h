// The clips the frame choices that look at pictures are tested on (shots with known cuts, a
// flash and fades; repeated and frozen pictures; motion blur of known strength), made at test
// time with the ffmpeg command line and kept under the build folder.
#pragma once

#include <string>
#include <vector>

namespace analysisclips {

// How a clip is coded: the ffmpeg arguments of its encoder and its pixel format, and the
// extension of its file.
struct Coding {
    const char* name;       // part of the fixture's file name
    const char* arguments;  // "-c:v libx264 ... -pix_fmt yuv420p"
    const char* extension;  // ".mp4"
};

inline constexpr Coding kH264 = {"h264", "-c:v libx264 -preset veryfast -crf 18 -g 50 -pix_fmt yuv420p", ".mp4"};
inline constexpr Coding kH264TenBit = {"h264_10bit", "-c:v libx264 -preset veryfast -crf 18 -g 50 -pix_fmt yuv420p10le",
                                       ".mp4"};

// Shots at 640 x 360, 25 frames a second, 190 frames, each shot with motion of its own:
//   0 ...  29  testsrc2 (its moving parts)
//  30 ...  59  mandelbrot, zooming
//  60 ...  89  SMPTE bars scrolling slowly under a moving yellow square; frames 72 and 73 a
//              flash (brightness raised by 0.6)
//  90 ... 119  a red field under a moving yellow square
// 120 ... 149  a blue field of about the red's luma under the same square; frames 140 ... 149
//              fade out to black
// 150 ... 189  HD bars scrolling fast (19 samples a frame), fading in from black over
//              frames 150 ... 159
// Hard cuts at 30, 60, 90 and 120.
std::string ShotsClip(const Coding& coding);

// Pictures that repeat, at 640 x 360, 25 frames a second, 100 frames, light noise (strength 4,
// new in every frame) added before coding:
//   0 ...  19  one picture (of mandelbrot) frozen
//  20 ...  59  a capture at twice its source's rate: testsrc2 at 12.5 frames a second, each of
//              its pictures twice (20 and 21, 22 and 23, ...)
//  60 ...  99  slow motion: a still of mandelbrot panned by one sample a frame
std::string RepeatsClip(const Coding& coding);

// A pattern (a still of mandelbrot) panned one sample a frame, at 640 x 360, 25 frames a second,
// blurLengths.size() frames, each smeared along the pan by a box of blurLengths[i] samples (1:
// none), as a camera moving during the exposure smears it.
std::string MotionBlurClip(const Coding& coding, const std::vector<int>& blurLengths);

}  // namespace analysisclips
