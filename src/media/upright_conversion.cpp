#include "media/upright_conversion.h"

#include "pixels/rotate.h"

#include <exception>

namespace media {

UprightConversion::UprightConversion(uint32_t storedWidth, int turns) : m_turns(turns & 3)
{
    m_converter.ResampleAcross(storedWidth);
}

bool UprightConversion::ConvertStored(const AVFrame& picture, pixels::FrameImage& out, std::string& error)
{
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
    pixels::RotateClockwise(m_scratch->Row(0), width, height, m_scratch->RowStep(),
                            3 * pixels::SampleBits(out.Layout()) / 8, m_turns, out.Row(0), out.RowStep());
    return true;
}

}  // namespace media
