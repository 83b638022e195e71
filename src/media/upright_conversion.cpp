#include "media/upright_conversion.h"

#include "media/ffmpeg/ffmpeg_util.h"
#include "pixels/rotate.h"

#include <exception>

namespace media {

UprightConversion::UprightConversion(uint32_t storedWidth, int turns, bool hdrToSdr, double hdrPeak)
    : m_turns(turns & 3)
{
    m_converter.ResampleAcross(storedWidth);
    m_converter.ShowHdrAsSdr(hdrToSdr, hdrPeak);
}

namespace {

// What the decoder said of the picture.
pixels::PictureMarks MarksOf(const AVFrame& picture)
{
    pixels::PictureMarks marks;
    marks.keyframe = picture.key_frame != 0;
    if (IsRepeatedFrame(picture))
        marks.damage = pixels::PictureDamage::Repeated;
    else if (picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT))
        marks.damage = pixels::PictureDamage::Concealed;
    return marks;
}

}  // namespace

bool UprightConversion::ConvertStored(const AVFrame& picture, pixels::FrameImage& out, std::string& error)
{
    out.SetMarks(MarksOf(picture));
    try {
        return m_converter.Convert(picture, out, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool UprightConversion::Convert(const AVFrame& picture, pixels::FrameImage& out, std::string& error)
{
    if (m_turns == 0)
        return ConvertStored(picture, out, error);
    const bool across = m_turns % 2 == 1;
    const uint32_t width = across ? out.Height() : out.Width();
    const uint32_t height = across ? out.Width() : out.Height();
    try {
        if (!m_scratch || m_scratch->Layout() != out.Layout() || m_scratch->Width() != width ||
            m_scratch->Height() != height)
            m_scratch = std::make_unique<pixels::FrameImage>(out.Layout(), width, height);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (!ConvertStored(picture, *m_scratch, error))
        return false;
    out.SetMarks(m_scratch->Marks());
    pixels::RotateClockwise(m_scratch->Row(0), width, height, m_scratch->RowStep(),
                            3 * pixels::SampleBits(out.Layout()) / 8, m_turns, out.Row(0), out.RowStep());
    return true;
}

}  // namespace media
