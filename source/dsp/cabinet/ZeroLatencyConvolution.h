#pragma once

#include "dsp/cabinet/FFTConvolution.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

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

#if defined(__SSE2__) || defined(_M_X64)
// ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7)) of the eight partial sums held in two registers,
// lane by lane as the scalar form adds.
inline float sumOfPartials(__m128 low, __m128 high)
{
    const __m128 pairsLow = _mm_add_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 pairsHigh = _mm_add_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 quadLow = _mm_add_ss(pairsLow, _mm_movehl_ps(pairsLow, pairsLow));
    const __m128 quadHigh = _mm_add_ss(pairsHigh, _mm_movehl_ps(pairsHigh, pairsHigh));
    return _mm_cvtss_f32(_mm_add_ss(quadLow, quadHigh));
}

// Neighbouring lanes of x and of y added: x0 + x1, x2 + x3, y0 + y1, y2 + y3.
inline __m128 pairOfPairs(__m128 x, __m128 y)
{
    return _mm_add_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}
#endif

// The same sum for two histories at once (left and right), each in exactly the order above: the
// coefficients are loaded once for both. With SSE2 the eight partial sums of a channel are two
// registers of four lanes, written out by hand: the compiler does not vectorise the two-channel
// loop by itself.
inline void dotProduct2(const float* __restrict coeffs, const float* __restrict left, const float* __restrict right,
                        int taps, float& leftSum, float& rightSum)
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128 l0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), r0 = _mm_setzero_ps(), r1 = _mm_setzero_ps();
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (int i = 0; i < taps; i += 8)
    {
        const __m128 c0 = _mm_loadu_ps(coeffs + i);
        const __m128 c1 = _mm_loadu_ps(coeffs + i + 4);
        l0 = _mm_add_ps(l0, _mm_mul_ps(c0, _mm_loadu_ps(left + i)));
        l1 = _mm_add_ps(l1, _mm_mul_ps(c1, _mm_loadu_ps(left + i + 4)));
        r0 = _mm_add_ps(r0, _mm_mul_ps(c0, _mm_loadu_ps(right + i)));
        r1 = _mm_add_ps(r1, _mm_mul_ps(c1, _mm_loadu_ps(right + i + 4)));
    }
    leftSum = sumOfPartials(l0, l1);
    rightSum = sumOfPartials(r0, r1);
#else
    leftSum = dotProduct(coeffs, left, taps);
    rightSum = dotProduct(coeffs, right, taps);
#endif
}


// dotProduct2 for two consecutive outputs at once (windows starting at left, left + 1 and right,
// right + 1): each coefficient load serves four sums.
inline void dotProduct2x2(const float* __restrict coeffs, const float* __restrict left, const float* __restrict right,
                          int taps, float* leftSums, float* rightSums)
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    __m128 c0 = _mm_setzero_ps(), c1 = _mm_setzero_ps(), d0 = _mm_setzero_ps(), d1 = _mm_setzero_ps();
#if defined(__GNUC__)
#pragma GCC unroll 2
#endif
    for (int i = 0; i < taps; i += 8)
    {
        const __m128 k0 = _mm_loadu_ps(coeffs + i);
        const __m128 k1 = _mm_loadu_ps(coeffs + i + 4);
        a0 = _mm_add_ps(a0, _mm_mul_ps(k0, _mm_loadu_ps(left + i)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(k1, _mm_loadu_ps(left + i + 4)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(k0, _mm_loadu_ps(left + i + 1)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(k1, _mm_loadu_ps(left + i + 5)));
        c0 = _mm_add_ps(c0, _mm_mul_ps(k0, _mm_loadu_ps(right + i)));
        c1 = _mm_add_ps(c1, _mm_mul_ps(k1, _mm_loadu_ps(right + i + 4)));
        d0 = _mm_add_ps(d0, _mm_mul_ps(k0, _mm_loadu_ps(right + i + 1)));
        d1 = _mm_add_ps(d1, _mm_mul_ps(k1, _mm_loadu_ps(right + i + 5)));
    }
    // The four sums at once, each lane in the order of the scalar form: pairs (p0 + p1, p2 + p3,
    // p4 + p5, p6 + p7), then the two quads, then quad + quad.
    const __m128 lowPairs = pairOfPairs(pairOfPairs(a0, b0), pairOfPairs(c0, d0)); // (p0+p1)+(p2+p3) of a, b, c, d
    const __m128 highPairs = pairOfPairs(pairOfPairs(a1, b1), pairOfPairs(c1, d1)); // (p4+p5)+(p6+p7) of a, b, c, d
    alignas(16) float sums[4];
    _mm_store_ps(sums, _mm_add_ps(lowPairs, highPairs));
    leftSums[0] = sums[0];
    leftSums[1] = sums[1];
    rightSums[0] = sums[2];
    rightSums[1] = sums[3];
#else
    dotProduct2(coeffs, left, right, taps, leftSums[0], rightSums[0]);
    dotProduct2(coeffs, left + 1, right + 1, taps, leftSums[1], rightSums[1]);
#endif
}

// dotProduct for two consecutive outputs at once (windows starting at history and history + 1).
inline void dotProduct1x2(const float* __restrict coeffs, const float* __restrict history, int taps, float* sums)
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
    for (int i = 0; i < taps; i += 8)
    {
        const __m128 k0 = _mm_loadu_ps(coeffs + i);
        const __m128 k1 = _mm_loadu_ps(coeffs + i + 4);
        a0 = _mm_add_ps(a0, _mm_mul_ps(k0, _mm_loadu_ps(history + i)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(k1, _mm_loadu_ps(history + i + 4)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(k0, _mm_loadu_ps(history + i + 1)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(k1, _mm_loadu_ps(history + i + 5)));
    }
    // Both sums at once, each lane in the order of the scalar form (see dotProduct2x2).
    const __m128 lowHigh = pairOfPairs(pairOfPairs(a0, b0), pairOfPairs(a1, b1)); // a low, b low, a high, b high
    const __m128 total = _mm_add_ps(lowHigh, _mm_movehl_ps(lowHigh, lowHigh));
    sums[0] = _mm_cvtss_f32(total);
    sums[1] = _mm_cvtss_f32(_mm_shuffle_ps(total, total, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    sums[0] = dotProduct(coeffs, history, taps);
    sums[1] = dotProduct(coeffs, history + 1, taps);
#endif
}

// The engines run a stretch of up to this many samples at a time, into scratch arrays on the
// stack.
constexpr int chunkSize = 256;

// The head's input for a stretch of n samples: the `taps` samples before it (from the ring, which
// stores every sample twice, at ringPos and ringPos + taps, so that the newest `taps` always lie
// in one run) followed by the stretch, oldest first. The output for sample i is then the dot
// product over window[i + 1 .. i + taps]. The ring is brought up to date afterwards, as storing
// the samples one by one leaves it. (Reading a sample back with a wide load right after storing it
// would stall the processor on every sample.)
template <int taps>
void fillWindow(float* window, const float* ring, int ringPos, const float* samples, int n)
{
    const float* newest = ring + ((ringPos - 1) & (taps - 1)) + 1;
    std::copy(newest, newest + taps, window);
    std::copy(samples, samples + n, window + taps);
}

template <int taps>
void storeInRing(float* ring, int& ringPos, const float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        ringPos &= taps - 1;
        ring[ringPos] = samples[i];
        ring[ringPos + taps] = samples[i];
        ++ringPos;
    }
}

// One rate class's convolution over a block in place: the head, plus the small and the large
// engine, each fed the input; the sum scaled by `gain`. Sample for sample what running the three
// parts one sample at a time gives.
template <int taps>
void convolveMono(float* samples, int count, float* ring, int& ringPos, const float* headReversed,
                  FFTConvolution& small, FFTConvolution& large, float gain)
{
    constexpr std::size_t windowSize = static_cast<std::size_t>(taps + chunkSize);
    float smallOut[chunkSize], largeOut[chunkSize], window[windowSize];
    for (int start = 0; start < count; start += chunkSize)
    {
        const int n = std::min(chunkSize, count - start);
        float* x = samples + start;
        small.processRun(x, smallOut, n);
        large.processRun(x, largeOut, n);
        fillWindow<taps>(window, ring, ringPos, x, n);
        storeInRing<taps>(ring, ringPos, x, n);

        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            float direct[2];
            dotProduct1x2(headReversed, window + i + 1, taps, direct);
            for (int k = 0; k < 2; ++k)
                x[i + k] = gain * ((smallOut[i + k] + largeOut[i + k]) + direct[k]);
        }
        for (; i < n; ++i)
        {
            const float direct = dotProduct(headReversed, window + i + 1, taps);
            x[i] = gain * ((smallOut[i] + largeOut[i]) + direct);
        }
    }
}

template <int taps>
void convolveStereo(float* left, float* right, int count, float* ringL, float* ringR, int& ringPos,
                    const float* headReversed, FFTConvolution& small, FFTConvolution& large, float gain)
{
    constexpr std::size_t windowSize = static_cast<std::size_t>(taps + chunkSize);
    float smallL[chunkSize], smallR[chunkSize], largeL[chunkSize], largeR[chunkSize];
    float windowL[windowSize], windowR[windowSize];
    for (int start = 0; start < count; start += chunkSize)
    {
        const int n = std::min(chunkSize, count - start);
        float* l = left + start;
        float* r = right + start;
        small.processRun(l, r, smallL, smallR, n);
        large.processRun(l, r, largeL, largeR, n);
        fillWindow<taps>(windowL, ringL, ringPos, l, n);
        fillWindow<taps>(windowR, ringR, ringPos, r, n);
        int rightPos = ringPos;
        storeInRing<taps>(ringL, ringPos, l, n);
        storeInRing<taps>(ringR, rightPos, r, n);

        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            float directL[2], directR[2];
            dotProduct2x2(headReversed, windowL + i + 1, windowR + i + 1, taps, directL, directR);
            for (int k = 0; k < 2; ++k)
            {
                l[i + k] = gain * ((smallL[i + k] + largeL[i + k]) + directL[k]);
                r[i + k] = gain * ((smallR[i + k] + largeR[i + k]) + directR[k]);
            }
        }
        for (; i < n; ++i)
        {
            float directL, directR;
            dotProduct2(headReversed, windowL + i + 1, windowR + i + 1, taps, directL, directR);
            l[i] = gain * ((smallL[i] + largeL[i]) + directL);
            r[i] = gain * ((smallR[i] + largeR[i]) + directR);
        }
    }
}
} // namespace ZeroLatencyConvolution
