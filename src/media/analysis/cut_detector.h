// The first frame of each shot (--scenes): the run's first frame, then every frame that starts
// a new shot. Three rules decide.
//
// Cuts. A frame whose shot difference (picture_differences.h) from the frame before reaches the
// threshold starts a shot, unless the picture comes back: when one of the next two frames
// differs from the frame before the change by less than the threshold, the one or two frames
// between were a flash (a photographer's flash, lightning, a frame or two of something else)
// and nothing is a cut. So a cut is decided two frames after it is offered.
//
// Fades through black. While a picture is dark (the mean of its cells' value under
// kDarkLevel) hue and saturation are mostly noise, so frame-to-frame differences in the dark
// make no cut. A fade-out to black and a fade-in from it give one cut, at the end of the
// fade-in: at the first frame after the dark frames that the next frame is not brighter than
// (by more than kRising of the scale), the first whole picture of the new shot, which is what a
// still of it should show. That frame is a cut when it differs from the last frame before the
// dark ones by the threshold or more; a frame or two of black inside a shot, after which the
// same picture comes back, is none. A run that starts dark has its first frame, and the end of
// its fade-in as the next cut.
//
// What it does not see: a dissolve (one shot through the other) or a fade to a colour other
// than black spreads the change over many frames, each of which differs from the one before by
// less than the threshold, and gives no cut; a fade that does not reach the dark level neither.
// So a fade never gives more than one cut.
#pragma once

#include "media/analysis/frame_selector.h"
#include "media/analysis/small_picture.h"

#include <deque>
#include <memory>
#include <vector>

namespace media::analysis {

// A picture is dark while the mean of its cells' value (SmallPicture::brightness) is below
// this: about 15 levels of 255.
inline constexpr double kDarkLevel = 0.06;
// A fade-in goes on while each frame is brighter than the one before by more than this.
inline constexpr double kRising = 0.005;

class CutDetector final : public FrameSelector {
public:
    // `threshold`: the shot difference that makes a cut (kSceneThreshold's range).
    explicit CutDetector(double threshold);
    ~CutDetector() override;

    bool Offer(uint32_t index, const AVFrame& picture, std::vector<Chosen>& out, std::string& error) override;
    void Finish(std::vector<Chosen>& out) override;

private:
    struct Frame {
        uint32_t index = 0;
        FramePtr picture;
        std::unique_ptr<SmallPicture> small;
    };
    enum class Light {
        Lit,     // a shot is on show
        Dark,    // dark frames since `m_beforeDark`
        Rising,  // frames brighter each than the one before since the dark ones: `m_held` the last
    };

    // Decides what the frames offered so far allow; `ending`: no frame follows.
    void Decide(bool ending, std::vector<Chosen>& out);
    // The pending frame before all others, decided while a shot is on show; false when it
    // waits for frames to come.
    bool DecideLit(bool ending, std::vector<Chosen>& out);
    // The fade-in is over at m_held: a cut there when it differs from the shot before the dark.
    void EndFadeIn(std::vector<Chosen>& out);
    static bool IsDark(const Frame& f);
    double Difference(const Frame& a, const Frame& b) const;
    // The first pending frame, removed.
    Frame TakeFirst();
    // The settled frame of the shot on show becomes `f` (its picture let go of).
    void Settle(Frame f);
    // Chooses `f`: its picture goes into `out`.
    void Emit(Frame& f, std::optional<double> score, std::vector<Chosen>& out);
    // Small pictures are reused: made once, their cells' memory kept.
    std::unique_ptr<SmallPicture> SpareSmall();
    void Recycle(Frame f);

    double m_threshold;
    SmallPictureMaker m_maker;
    bool m_started = false;
    Light m_light = Light::Lit;
    Frame m_settled;              // the last frame known to belong to the shot on show
    Frame m_beforeDark;           // the last frame before the dark ones
    Frame m_held;                 // Rising: the brightest frame of the fade-in so far
    std::deque<Frame> m_pending;  // frames after m_settled, not yet decided
    std::vector<std::unique_ptr<SmallPicture>> m_spare;
};

}  // namespace media::analysis
