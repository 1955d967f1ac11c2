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
// Product ring: the product of input block t with partition i goes to slot t + i(i+3)/2; the
// block step of block t reads, for m = 0..K-1, slot t + m(m+1)/2. Block t + i reads as its term
// i the slot (t + i) + i(i+1)/2, which is the one written at block t. The products of partition i
// still waiting occupy i + 1 consecutive slots, the runs of different partitions do not overlap,
// and together they fill K(K+1)/2 slots: a ring of S >= K(K+1)/2 slots loses nothing.
//
// Two impulse slots: A serves the mono stream and the left channel, B the right channel. Loading
// only stages partition spectra; fillImpulse() makes them active. Products already in the ring
// keep the spectrum that was active when they were made, so after a switch the next K-1 output
// blocks still carry the old response's tails of earlier input.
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
    // Staged spectra of both slots become active from the next block step on.
    void fillImpulse();

    // Mono: slot A and the left-side buffers. Replaces the sample with the output N/2 samples
    // behind it.
    inline void process(float& sample)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
        {
            blockStep(inputL.get(), inputSpectrumL.get(), productRingL.get(), sumSpectrumL.get(),
                      outputL.get(), activeA.get(), fftL);
            ++blockCounter;
            writePos = 0;
        }
        inputL[static_cast<size_t>(writePos++)] = sample;
        sample = outputL[static_cast<size_t>(readPos++)];
    }

    // Stereo: left with slot A, right with slot B; one call advances both channels.
    inline void process(float& left, float& right)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
        {
            blockStep(inputL.get(), inputSpectrumL.get(), productRingL.get(), sumSpectrumL.get(),
                      outputL.get(), activeA.get(), fftL);
            blockStep(inputR.get(), inputSpectrumR.get(), productRingR.get(), sumSpectrumR.get(),
                      outputR.get(), activeB.get(), fftR);
            ++blockCounter;
            writePos = 0;
        }
        inputL[static_cast<size_t>(writePos)] = left;
        inputR[static_cast<size_t>(writePos)] = right;
        ++writePos;
        left = outputL[static_cast<size_t>(readPos)];
        right = outputR[static_cast<size_t>(readPos)];
        ++readPos;
    }

    // A run of samples in place, mono or stereo: exactly `count` calls of process() above, with
    // the samples moved in and out of the engine's buffers a stretch at a time (up to the next
    // block step) instead of one by one.
    void processBlock(float* samples, int count);
    void processBlock(float* left, float* right, int count);

    // The right channel's history becomes the left channel's (input, spectra, product ring,
    // output), so that stereo processing goes on from a stretch that ran mono as if both channels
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
    Buffer productRingL, productRingR;     // S packed products
    Buffer sumSpectrumL, sumSpectrumR;     // summed output spectrum of a block
    Buffer outputL, outputR;               // circular overlap-add buffers of N samples

    RealFFT fftL, fftR, fftLoad;

    int blockCounter = 0; // t, reduced modulo S at each block step
    int readPos = 0;      // next output position, 0..N-1
    int writePos = 0;     // next input position, 0..N/2

private:
    void loadImpulse(const float* source, int offset, float* partitions, float* spectra);
    void blockStep(float* input, float* inputSpectrum, float* productRing, float* sumSpectrum,
                   float* output, const float* active, RealFFT& fft);
};
