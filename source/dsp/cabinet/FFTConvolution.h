#pragma once

#include "dsp/cabinet/RealFFT.h"

#include <cstddef>
#include <memory>

// Convolution with one segment of an impulse response by uniformly partitioned overlap-add in
// the frequency domain, one sample per call.
//
// The segment is cut into K partitions of N/2 samples. Every N/2 input samples are transformed
// once (zero-padded to N), multiplied with each partition's spectrum, and the products are summed
// into output blocks at the right delays. The output is delayed by N/2 samples.
//
// The output spectrum of block t is the sum, for m = 0..K-1 in that order, of the product of input
// block t - m with partition m, each product taken with the spectrum that was active when input
// block t - m was transformed: after fillImpulse() the next K-1 output blocks still carry the old
// response's tails of earlier input.
//
// How it is computed. The engine keeps the spectra of the last K input blocks (history) and, in
// steady state, multiplies and sums them with the active partitions in one pass over the bins
// (the spectral multiply-accumulate). Products made with spectra that are no longer active are
// parked in the product ring when fillImpulse() switches: the product of input block b with
// partition i goes to slot b + i(i+3)/2, and the block step of block t reads its term m from slot
// t + m(m+1)/2, the slot written for block b = t - m. The products of partition i still waiting
// occupy i + 1 consecutive slots, the runs of different partitions do not overlap, and together
// they fill K(K+1)/2 slots: a ring of S >= K(K+1)/2 slots loses nothing. Each sum is the same
// float additions of the same rounded products, in the same order, as parking every product.
//
// Two impulse slots: A serves the mono stream and the left channel, B the right channel. Loading
// only stages partition spectra; fillImpulse() makes them active.
class FFTConvolution
{
public:
    // numPartitions K >= 1; fftSize N a power of two >= 16 (the spectrum product works on eight
    // bins at a time); numSlots S a power of two >= K(K+1)/2.
    FFTConvolution(int numPartitions, int fftSize, int numSlots);

    FFTConvolution(const FFTConvolution&) = delete;
    FFTConvolution& operator=(const FFTConvolution&) = delete;

    // Zeroes every buffer (time-domain partitions, staged and active spectra, input, rings,
    // sums, output). The counters keep their values.
    void flush();
    // Zeroes the signal history only (input, products, sums, output); the loaded and active
    // spectra and the counters stay. The response goes on with silence as its past input.
    void clearHistory();
    // Counters to 0, then flush(): silence until an impulse is loaded and activated again.
    void reset();

    // Stages K*N/2 samples from source[offset] on as the partition spectra of slot A or B.
    // Active spectra and processing are untouched.
    void loadImpulseA(const float* source, int offset);
    void loadImpulseB(const float* source, int offset);
    // Staged spectra of both slots become active from the next block step on. The products of
    // earlier input blocks with the outgoing spectra that later blocks still need are parked in
    // the product ring first.
    void fillImpulse();

    // Mono: slot A and the left-side buffers. Replaces the sample with the output N/2 samples
    // behind it.
    inline void process(float& sample)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
            stepMono();
        inputL[static_cast<size_t>(writePos++)] = sample;
        sample = outputL[static_cast<size_t>(readPos++)];
    }

    // Stereo: left with slot A, right with slot B; one call advances both channels.
    inline void process(float& left, float& right)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
            stepStereo();
        inputL[static_cast<size_t>(writePos)] = left;
        inputR[static_cast<size_t>(writePos)] = right;
        ++writePos;
        left = outputL[static_cast<size_t>(readPos)];
        right = outputR[static_cast<size_t>(readPos)];
        ++readPos;
    }

    // A run of samples, mono or stereo, from input arrays into output arrays (an output may be its
    // input): exactly `count` calls of process() above, with the samples moved in and out of the
    // engine's buffers a stretch at a time (up to the next block step) instead of one by one.
    void processRun(const float* input, float* output, int count);
    void processRun(const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                    int count);

    // The right channel's history becomes the left channel's (input, spectra, spectrum history,
    // product ring, output), so that stereo processing goes on from a stretch that ran mono as if both channels
    // had run it. The active spectra are not touched (the cabinet loads both slots alike).
    void copyLeftHistoryToRight();

    // y = x * h bin by bin, for packed spectra of length N (y may be neither x nor h).
    void chunkMultiplyComplex(const float* x, const float* h, float* y) const;

    // 64-byte aligned float storage, zeroed on allocation.
    struct AlignedFree
    {
        void operator()(float* p) const;
    };
    using Buffer = std::unique_ptr<float[], AlignedFree>;

    const int numPartitions; // K
    const int fftSize;       // N
    const int numSlots;      // S
    const int blockSize;     // N/2
    const int slotMask;      // S - 1

    Buffer impulseA, impulseB;             // K partitions of N: N/2 samples, then N/2 zeros
    Buffer spectrumA, spectrumB;           // K staged partition spectra (packed)
    Buffer activeA, activeB;               // K partition spectra in use
    Buffer inputL, inputR;                 // gathered block (N/2) + N/2 zeros; inverse scratch
    Buffer inputSpectrumL, inputSpectrumR; // transform of the current input block
    Buffer historyL, historyR;             // the spectra of the last K input blocks
    Buffer productRingL, productRingR;     // S packed products, parked at a switch
    Buffer sumSpectrumL, sumSpectrumR;     // summed output spectrum of a block
    Buffer outputL, outputR;               // circular overlap-add buffers of N samples

    RealFFT fftL, fftR, fftLoad;

    int blockCounter = 0; // t, reduced modulo S at each block step
    int readPos = 0;      // next output position, 0..N-1
    int writePos = 0;     // next input position, 0..N/2
    int historyPos = 0;   // history slot of the next input block's spectrum, 0..K-1
    // Block steps since the last fillImpulse(), up to K - 1: terms 0..blocksSinceSwitch of a sum
    // are made from the history, the others were parked.
    int blocksSinceSwitch = 0;

private:
    void loadImpulse(const float* source, int offset, float* partitions, float* spectra);
    // The block step of every channel in use, then the counters.
    void stepMono();
    void stepStereo();
    void advanceCounters();
    void blockStep(float* input, float* inputSpectrum, float* history, float* productRing, float* sumSpectrum,
                   float* output, const float* active, RealFFT& fft);
    void parkPendingProducts(const float* history, const float* active, float* productRing);
};
