#pragma once

#include <cstddef>

// Real-input FFT of a power-of-two length N over FFTW (single precision), in the packed layout
// the convolution engine works with:
//
//   packed[0 .. N/2]        real parts of bins 0 .. N/2 (0 is DC, N/2 is Nyquist)
//   packed[N/2 + k]         imaginary part of bin k, k = 1 .. N/2 - 1
//
// The inverse takes the same layout and is not scaled: it returns N times the signal.
//
// Both plans are made by the constructor, off the audio thread (FFTW's planner is switched to its
// thread-safe mode, which serialises plan creation and destruction process-wide). forward and
// inverse execute the plans on the caller's arrays with FFTW's new-array functions and allocate
// nothing, so they run on the audio thread.
class RealFFT
{
public:
    explicit RealFFT(int length);
    ~RealFFT();

    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int getLength() const { return length; }

    // N real values in, N packed values out. input and output must not overlap.
    void forward(const float* input, float* packed);
    // N packed values in, N real values out (times N). packed and output must not overlap.
    void inverse(const float* packed, float* output);

    // Arrays aligned to this many bytes take the direct path; others are copied through an
    // aligned scratch buffer first (correct, only slower).
    static constexpr std::size_t alignment = 64;

private:
    int length;
    int half;
    void* forwardPlan = nullptr; // fftwf_plan, kept opaque so that users need no FFTW header
    void* inversePlan = nullptr;
    float* realScratch = nullptr;    // N floats, FFTW-aligned
    float* complexScratch = nullptr; // N/2 + 1 interleaved complex values
    int planAlignment = 0;
};
