#include "dsp/cabinet/RealFFT.h"

#include <fftw3.h>

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#include <mutex>

namespace
{
// FFTW's planner keeps process-wide state, and a plug-in shares its process (and possibly the
// FFTW library) with other plug-ins. FFTW's own planner lock serialises every plan creation and
// destruction in the process; executing plans needs no lock, so the audio thread never waits.
void makePlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

// FFTW_ESTIMATE picks the algorithm without timing trial runs: plans are made in microseconds
// and the same on every run (so results are reproducible to the bit). Timed planning
// (FFTW_MEASURE) was no faster at the engine's sizes, 128 to 2048 points.
constexpr unsigned plannerFlags = FFTW_ESTIMATE;
} // namespace

RealFFT::RealFFT(int n) : length(n), half(n / 2)
{
    makePlannerThreadSafe();

    realScratch = fftwf_alloc_real(static_cast<size_t>(length));
    complexScratch = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<size_t>(half + 1)));
    auto* complex = reinterpret_cast<fftwf_complex*>(complexScratch);

    forwardPlan = fftwf_plan_dft_r2c_1d(length, realScratch, complex, plannerFlags);
    inversePlan = fftwf_plan_dft_c2r_1d(length, complex, realScratch, plannerFlags);
    planAlignment = fftwf_alignment_of(realScratch);

    std::memset(realScratch, 0, sizeof(float) * static_cast<size_t>(length));
    std::memset(complexScratch, 0, sizeof(float) * 2 * static_cast<size_t>(half + 1));
}

RealFFT::~RealFFT()
{
    fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    fftwf_free(realScratch);
    fftwf_free(complexScratch);
}

void RealFFT::forward(const float* input, float* packed)
{
    auto* complex = reinterpret_cast<fftwf_complex*>(complexScratch);

    // The r2c plan leaves its input untouched; FFTW only insists on the planned alignment.
    auto* source = const_cast<float*>(input);
    if (fftwf_alignment_of(source) != planAlignment)
    {
        std::memcpy(realScratch, input, sizeof(float) * static_cast<size_t>(length));
        source = realScratch;
    }
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forwardPlan), source, complex);

    // Interleaved (re, im) pairs to the packed layout, four bins per step; bin 0's imaginary part
    // (always 0) lands where the Nyquist bin's real part belongs and is overwritten after.
    const float* c = complexScratch;
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 4 <= half; k += 4)
    {
        const __m128 a = _mm_loadu_ps(c + 2 * k);
        const __m128 b = _mm_loadu_ps(c + 2 * k + 4);
        _mm_storeu_ps(packed + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(packed + half + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; k < half; ++k)
    {
        packed[k] = c[2 * k];
        packed[half + k] = c[2 * k + 1];
    }
    packed[half] = c[2 * half];
}

void RealFFT::inverse(const float* packed, float* output)
{
    // The packed layout to interleaved (re, im) pairs, four bins per step; bin 0 takes the Nyquist
    // bin's real part as its imaginary part and is put right after.
    float* c = complexScratch;
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 4 <= half; k += 4)
    {
        const __m128 re = _mm_loadu_ps(packed + k);
        const __m128 im = _mm_loadu_ps(packed + half + k);
        _mm_storeu_ps(c + 2 * k, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(c + 2 * k + 4, _mm_unpackhi_ps(re, im));
    }
#endif
    for (; k < half; ++k)
    {
        c[2 * k] = packed[k];
        c[2 * k + 1] = packed[half + k];
    }
    c[1] = 0.0f;
    c[2 * half] = packed[half];
    c[2 * half + 1] = 0.0f;

    // The c2r plan overwrites its complex input, which is our own scratch.
    auto* complex = reinterpret_cast<fftwf_complex*>(complexScratch);
    if (fftwf_alignment_of(output) == planAlignment)
    {
        fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan), complex, output);
    }
    else
    {
        fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan), complex, realScratch);
        std::memcpy(output, realScratch, sizeof(float) * static_cast<size_t>(length));
    }
}
