#pragma once

#include "dsp/cabinet/FFTConvolution.h"

// Convolution with a long response and no latency: a direct-form head for the first taps, and two
// uniformly partitioned FFT engines for the rest. An engine is late by its block size, so each
// loads the response from an offset equal to that block size: its output then lines up with the
// head, and the three parts add up to the whole response.
//
// Everything follows from the head's length h (one per rate class): the small engine's blocks are
// h samples and its partitions cover h .. 8 h; the large engine's blocks are 8 h, so that it
// starts where the small one ends, and its partitions cover 8 h .. 64 h.
namespace ZeroLatencyConvolution
{
constexpr int partitionsPerEngine = 7;
// Blocks of the large engine per block of the small one: it starts where the small one's
// partitions end.
constexpr int blockRatio = partitionsPerEngine + 1;
// Product-ring slots of each engine: a power of two of at least K (K + 1) / 2.
constexpr int slotsPerEngine = 32;
static_assert(slotsPerEngine >= partitionsPerEngine * (partitionsPerEngine + 1) / 2);

struct Plan
{
    int headTaps; // direct-form taps, also the small engine's block size and load offset

    constexpr int smallBlock() const { return headTaps; }
    constexpr int largeBlock() const { return headTaps * blockRatio; }
    constexpr int smallFftSize() const { return 2 * smallBlock(); }
    constexpr int largeFftSize() const { return 2 * largeBlock(); }
    constexpr int length() const { return largeBlock() * blockRatio; } // taps covered in all
};

// Host rates below 68 kHz, and from 68 kHz on.
constexpr Plan lowRate { 64 };
constexpr Plan highRate { 128 };
static_assert(lowRate.length() == 4096 && highRate.length() == 8192);

// Sum of coeffs[i] * history[i] over `taps` values (a multiple of eight). Eight partial sums run
// side by side so that the compiler can keep them in vector registers.
inline float dotProduct(const float* __restrict coeffs, const float* __restrict history, int taps)
{
    float partial[8] = {};
    for (int i = 0; i < taps; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += coeffs[i + j] * history[i + j];
    return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
         + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

// One rate class's convolution over a block in place: the head on the ring (which stores every
// sample twice, at ringPos and ringPos + taps, so that the newest `taps` samples always lie in one
// run), plus the small and the large engine, each fed its own copy of the input; the sum scaled by
// `gain`.
template <int taps>
void convolveMono(float* samples, int count, float* ring, int& ringPos, const float* headReversed,
                  FFTConvolution& small, FFTConvolution& large, float gain)
{
    for (int i = 0; i < count; ++i)
    {
        ringPos &= taps - 1;
        const float x = samples[i];
        ring[ringPos] = x;
        ring[ringPos + taps] = x;

        float smallOut = x;
        float largeOut = x;
        small.process(smallOut);
        large.process(largeOut);

        // ring[ringPos + 1 .. ringPos + taps] holds x(now - taps + 1) .. x(now).
        const float direct = dotProduct(headReversed, ring + ringPos + 1, taps);
        samples[i] = gain * ((smallOut + largeOut) + direct);
        ++ringPos;
    }
}

template <int taps>
void convolveStereo(float* left, float* right, int count, float* ringL, float* ringR, int& ringPos,
                    const float* headReversed, FFTConvolution& small, FFTConvolution& large, float gain)
{
    for (int i = 0; i < count; ++i)
    {
        ringPos &= taps - 1;
        const float l = left[i];
        const float r = right[i];
        ringL[ringPos] = l;
        ringL[ringPos + taps] = l;
        ringR[ringPos] = r;
        ringR[ringPos + taps] = r;

        float smallL = l, smallR = r;
        float largeL = l, largeR = r;
        small.process(smallL, smallR);
        large.process(largeL, largeR);

        const float directL = dotProduct(headReversed, ringL + ringPos + 1, taps);
        const float directR = dotProduct(headReversed, ringR + ringPos + 1, taps);
        left[i] = gain * ((smallL + largeL) + directL);
        right[i] = gain * ((smallR + largeR) + directR);
        ++ringPos;
    }
}
} // namespace ZeroLatencyConvolution
