/*
 * Brings a response stored at 96 kHz to the host rate in place of a table per rate: toRate copies
 * it into the scratch array and, by rate, runs the lowpass before or after the cubic
 * interpolation, or neither. Both helpers process whole arrays outside the audio path.
 */
#include "dsp/cabinet/ResponseResampler.h"

#include "dsp/ChebyFilterFloat.h"

#include <algorithm>
#include <cmath>

namespace
{
// Filters in place with a filter built here, so every conversion starts from zeroed filter state.
void resamplingLowpass(float* samples, int count, float rate)
{
    ChebyFilterFloat filter;
    filter.setSampleRate(rate);
    filter.setTipe(1.0f); // the 20 kHz type
    filter.calc();
    for (int i = 0; i < count; ++i)
        filter.process(samples[i]);
}
} // namespace

namespace ResponseResampler
{
void interpolate(const float* input, float* output, int length, float r)
{
    // Nodes past the end read as zero, so the last samples interpolate toward silence.
    auto at = [input, length](int index) { return index < length ? input[index] : 0.0f; };

    for (int i = 0; i < length; ++i)
    {
        const float p = static_cast<float>(i) * r;
        const float whole = std::floor(p);
        const float t = p - whole;
        // With p = i * r growing with i, no later position can fall inside either; e.g. length 4,
        // r = 2: i = 2 gives p = 4, so outputs 2 and 3 are zeroed.
        if (whole >= static_cast<float>(length))
        {
            std::fill(output + i, output + length, 0.0f);
            return;
        }
        const int n = static_cast<int>(whole);
        const float y0 = at(n), y1 = at(n + 1), y2 = at(n + 2), y3 = at(n + 3);
        const float value = -y0 * (t - 1.0f) * (t - 2.0f) * (t - 3.0f) / 6.0f
                          + y1 * t * (t - 2.0f) * (t - 3.0f) / 2.0f
                          - y2 * t * (t - 1.0f) * (t - 3.0f) / 2.0f
                          + y3 * t * (t - 1.0f) * (t - 2.0f) / 6.0f;
        output[i] = value * r;
    }
}

void toRate(const float* at96k, float* out, float* work, int length, float rate)
{
    // At a 48 kHz host r = 2, so output i reads input position 2 i and takes the downward branch
    // below.
    const float r = nativeRate / rate;
    std::copy(at96k, at96k + length, work);

    if (rate < 92100.0f)
    {
        // Down: lowpass first, then interpolate.
        resamplingLowpass(work, length, rate);
        interpolate(work, out, length, r);
    }
    else if (rate > 136200.0f)
    {
        // Up: interpolate first, then lowpass the images away.
        interpolate(work, out, length, r);
        resamplingLowpass(out, length, rate);
    }
    else
    {
        std::copy(work, work + length, out);
    }
}
} // namespace ResponseResampler
