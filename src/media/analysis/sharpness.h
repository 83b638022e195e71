// How sharp a picture is: the variance of the Laplacian of its luma.
//
// The Laplacian (4 x a sample - its four neighbours) is near 0 where a picture is smooth and
// large at fine detail and edges; blur, whether from focus or from motion (a smear along the
// motion), takes exactly that detail away, so its variance over the picture falls as the blur
// grows, for the same scene. It is measured on the full-resolution luma plane (G for an RGB
// picture), every row, the one-sample border left out: blur of a pixel or two shows only there,
// not in a small picture. Numbers compare frames of one stretch of a shot; across shots they
// say more about the content than about blur.
//
// Why this measure: it is the one most used for picking the sharpest frames (focus stacking,
// frame selection for photogrammetry), it needs one pass of integer vector code, and on our
// fixtures (a pattern panned under smears along the pan, boxes of 1 to 13 samples, coded as
// 8- and 10-bit H.264; tests/media/analysis_sharpness_test.cpp) it ranks every frame of each
// stretch by its smear where the coding gives every frame the same care, and finds the least
// smeared frame of each stretch at usual bit rates too (where frames whose smears differ by two
// samples may swap, the coder keeping more detail in some frames than in others). A measure
// made for directional blur, the least over four directions of the variance of the second
// difference along it, ranked those fixtures no better, at twice the cost.
#pragma once

#include "media/analysis/component_planes.h"

#include <string>

namespace media::analysis {

// The variance of the Laplacian of `plane`, in the units of 8-bit samples squared (a deeper
// plane's values scaled down to 8 bits): 0 for a flat or too small (under 3 x 3) plane; a
// sharp picture of natural content is in the hundreds or thousands, the same picture blurred
// a few samples wide in the tens. The theoretical top is about a million (a checkerboard of
// black and white samples).
double LaplacianVariance(const ComponentPlane& plane);

// Measures pictures, keeping the plane reader's conversion between calls. One thread at a time.
class SharpnessMeter {
public:
    // The sharpness of `picture` (LaplacianVariance of its detail component). False, with
    // `error` set, when its planes cannot be read.
    bool Measure(const AVFrame& picture, double& sharpness, std::string& error);

private:
    PlaneReader m_reader;
};

}  // namespace media::analysis
