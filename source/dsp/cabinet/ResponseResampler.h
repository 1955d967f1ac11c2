#pragma once

// The cabinet responses are stored at 96 kHz; this converts one to the host rate. Below 92.1 kHz
// the response is lowpassed (the resampling filter's 20 kHz type) and then interpolated; above
// 136.2 kHz it is interpolated and then lowpassed against the images; in between it is copied
// as it is. The interpolation is cubic Lagrange, scaled by the rate ratio so that the response
// keeps its level. Not for the audio thread: the filter is built anew for every conversion.
namespace ResponseResampler
{
constexpr float nativeRate = 96000.0f;

// `length` samples of `at96k` into `out` at `rate`, with `work` as scratch (all `length` long).
void toRate(const float* at96k, float* out, float* work, int length, float rate);

// Cubic Lagrange interpolation from `input` (`length` values, zero beyond) at ratio r, scaled by
// r. The interval used is the one between the first two of the four nodes.
void interpolate(const float* input, float* output, int length, float r);
} // namespace ResponseResampler
