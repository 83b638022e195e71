// How much two pictures differ, measured on their small pictures (small_picture.h), each on a
// scale a user can set a threshold on.
#pragma once

#include "media/analysis/small_picture.h"

namespace media::analysis {

// The shot difference, 0 ... 100: the mean over the cells of the absolute differences of hue,
// saturation and value, each taken on 0 ... 1 (hue as the shorter way round the wheel, half a
// turn counting 1) and their mean given in percent.
//
// It is the measure of the best-known shot detector, on a scale of percent rather than of
// 8-bit levels (its usual threshold of 27 out of 255 is about 10.6 here). On our fixtures
// (640 x 360, coded as H.264, 8 and 10 bits) frames of one shot differ by 0.1 ... 2.6, and by up
// to 7.7 in a fast pan (3% of the picture's width a frame); cuts between unrelated shots by
// 29 ... 42, a flash by 28. Why this measure rather than a distance of luma histograms: hue
// and saturation see a cut between pictures of the same brightness (the 29 above is a red
// field to a blue one of about its luma, whose luma histograms are nearly the same), and the
// cells keep where things are, which a histogram forgets.
//
// Small pictures of different sizes (a stream whose picture size changes) differ by 100.
double ShotDifference(const SmallPicture& a, const SmallPicture& b);

// The side of the square blocks of cells the duplicate difference compares: 8 cells, a
// sixteenth of the width of a 16:9 picture.
inline constexpr int kDuplicateBlock = 8;

// The duplicate difference, 0 ... 255: how much the part of the picture that changed most
// changed. The small pictures are cut into blocks of kDuplicateBlock x kDuplicateBlock cells;
// in each, the mean absolute difference of the cells' luma, in 8-bit levels (whatever the
// pictures' depth and range); the largest of these.
//
// Why the largest block rather than the mean of the whole picture: noise (grain, and the
// encoder's) is spread evenly, so every block sees about as much of it as the whole picture,
// while motion is not: something small moving in a still scene, or a slow pan over a detailed
// part of it, changes a few blocks a lot and the whole picture's mean hardly at all. On our
// fixtures (640 x 360, noise of strength 4 added in every frame, coded as H.264, 8 and 10 bits)
// two copies of one picture differ by 0.4 ... 1.1, a pan of one sample a frame by 4.1 ... 5.5, an
// 80-sample square moving 6 samples a frame over a flat field (no noise) by 12 ... 19, whereas
// the whole picture's mean gives 0.1 ... 0.4, 0.7 ... 0.8 and 0.5: the pan twice the noise
// rather than four times, the square no more than the noise.
//
// Small pictures of different sizes differ by 255.
double DuplicateDifference(const SmallPicture& a, const SmallPicture& b);

}  // namespace media::analysis
