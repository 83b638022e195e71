#include "stills/tiff_predictor.h"

// Built with -O3 (CMakeLists.txt), for vector code.

namespace stills {

namespace {

void Predict8(const uint8_t* in, size_t samples, uint8_t* out)
{
    for (size_t i = 0; i < 3 && i < samples; ++i)
        out[i] = in[i];
    for (size_t i = 3; i < samples; ++i)
        out[i] = static_cast<uint8_t>(in[i] - in[i - 3]);
}

void Predict16(const uint8_t* in, size_t samples, uint8_t* out)
{
    const auto sample = [in](size_t i) { return static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8); };
    const auto put = [out](size_t i, unsigned value) {
        out[2 * i] = static_cast<uint8_t>(value);
        out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    };
    for (size_t i = 0; i < 3 && i < samples; ++i)
        put(i, sample(i));
    for (size_t i = 3; i < samples; ++i)
        put(i, static_cast<unsigned>(sample(i) - sample(i - 3)));
}

}  // namespace

void PredictHorizontally(const uint8_t* in, uint32_t width, uint32_t rows, int bitsPerSample, uint8_t* out)
{
    const size_t samples = size_t{width} * 3u;
    const size_t rowBytes = samples * static_cast<size_t>(bitsPerSample / 8);
    for (uint32_t y = 0; y < rows; ++y) {
        if (bitsPerSample == 16)
            Predict16(in + y * rowBytes, samples, out + y * rowBytes);
        else
            Predict8(in + y * rowBytes, samples, out + y * rowBytes);
    }
}

}  // namespace stills
