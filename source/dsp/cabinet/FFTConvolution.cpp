#include "dsp/cabinet/FFTConvolution.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
FFTConvolution::Buffer allocate(int count)
{
    // aligned_alloc wants a size that is a multiple of the alignment; N >= 16 floats always is.
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
    const std::size_t rounded = (bytes + RealFFT::alignment - 1) / RealFFT::alignment * RealFFT::alignment;
    auto* p = static_cast<float*>(std::aligned_alloc(RealFFT::alignment, rounded));
    std::memset(p, 0, rounded);
    return FFTConvolution::Buffer(p);
}

void zero(FFTConvolution::Buffer& buffer, int count)
{
    std::memset(buffer.get(), 0, sizeof(float) * static_cast<std::size_t>(count));
}
} // namespace

void FFTConvolution::AlignedFree::operator()(float* p) const
{
    std::free(p);
}

FFTConvolution::FFTConvolution(int partitions, int size, int slots)
    : numPartitions(partitions),
      fftSize(size),
      numSlots(slots),
      blockSize(size / 2),
      slotMask(slots - 1),
      impulseA(allocate(partitions * size)),
      impulseB(allocate(partitions * size)),
      spectrumA(allocate(partitions * size)),
      spectrumB(allocate(partitions * size)),
      activeA(allocate(partitions * size)),
      activeB(allocate(partitions * size)),
      inputL(allocate(size)),
      inputR(allocate(size)),
      inputSpectrumL(allocate(size)),
      inputSpectrumR(allocate(size)),
      historyL(allocate(partitions * size)),
      historyR(allocate(partitions * size)),
      productRingL(allocate(slots * size)),
      productRingR(allocate(slots * size)),
      sumSpectrumL(allocate(size)),
      sumSpectrumR(allocate(size)),
      outputL(allocate(size)),
      outputR(allocate(size)),
      fftL(size),
      fftR(size),
      fftLoad(size)
{
    blocksSinceSwitch = numPartitions - 1;
    flush();
}

void FFTConvolution::flush()
{
    const int partitionValues = numPartitions * fftSize;
    zero(impulseA, partitionValues);
    zero(impulseB, partitionValues);
    zero(spectrumA, partitionValues);
    zero(spectrumB, partitionValues);
    zero(activeA, partitionValues);
    zero(activeB, partitionValues);
    clearHistory();
}

void FFTConvolution::clearHistory()
{
    zero(inputL, fftSize);
    zero(inputR, fftSize);
    zero(inputSpectrumL, fftSize);
    zero(inputSpectrumR, fftSize);
    zero(historyL, numPartitions * fftSize);
    zero(historyR, numPartitions * fftSize);
    zero(productRingL, numSlots * fftSize);
    zero(productRingR, numSlots * fftSize);
    zero(sumSpectrumL, fftSize);
    zero(sumSpectrumR, fftSize);
    zero(outputL, fftSize);
    zero(outputR, fftSize);
}

void FFTConvolution::reset()
{
    blockCounter = 0;
    readPos = 0;
    writePos = 0;
    historyPos = 0;
    blocksSinceSwitch = numPartitions - 1;
    flush();
}

void FFTConvolution::loadImpulseA(const float* source, int offset)
{
    loadImpulse(source, offset, impulseA.get(), spectrumA.get());
}

void FFTConvolution::loadImpulseB(const float* source, int offset)
{
    loadImpulse(source, offset, impulseB.get(), spectrumB.get());
}

void FFTConvolution::loadImpulse(const float* source, int offset, float* partitions, float* spectra)
{
    for (int i = 0; i < numPartitions; ++i)
    {
        // The second half of each partition stays zero: the linear (not circular) product.
        float* partition = partitions + static_cast<std::size_t>(i) * static_cast<std::size_t>(fftSize);
        std::memcpy(partition, source + offset + i * blockSize, sizeof(float) * static_cast<std::size_t>(blockSize));
        fftLoad.forward(partition, spectra + static_cast<std::size_t>(i) * static_cast<std::size_t>(fftSize));
    }
}

void FFTConvolution::fillImpulse()
{
    parkPendingProducts(historyL.get(), activeA.get(), productRingL.get());
    parkPendingProducts(historyR.get(), activeB.get(), productRingR.get());
    blocksSinceSwitch = 0;

    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(numPartitions) * static_cast<std::size_t>(fftSize);
    std::memcpy(activeA.get(), spectrumA.get(), bytes);
    std::memcpy(activeB.get(), spectrumB.get(), bytes);
}

void FFTConvolution::parkPendingProducts(const float* history, const float* active, float* productRing)
{
    // Input blocks transformed since the last switch (the ones before it were parked then) still
    // owe their products with the partitions the coming blocks read: block b = t - o, partition
    // m >= o, read by block t + m - o.
    const std::size_t n = static_cast<std::size_t>(fftSize);
    const int next = blockCounter & slotMask;
    const int owing = std::min(blocksSinceSwitch, numPartitions - 1);
    for (int o = 1; o <= owing; ++o)
    {
        const float* spectrum = history + static_cast<std::size_t>((historyPos - o + numPartitions) % numPartitions) * n;
        for (int m = o; m < numPartitions; ++m)
        {
            const int slot = (next - o + m * (m + 3) / 2) & slotMask;
            chunkMultiplyComplex(spectrum, active + static_cast<std::size_t>(m) * n,
                                 productRing + static_cast<std::size_t>(slot) * n);
        }
    }
}

void FFTConvolution::chunkMultiplyComplex(const float* __restrict x, const float* __restrict h,
                                          float* __restrict y) const
{
    const int m = blockSize;
    const float dcX = x[0], dcH = h[0], nyquistX = x[m], nyquistH = h[m];

    // Real part of bin k at k, imaginary part at k + M. Bin 0 holds DC and bin M's real part
    // shares the slot of "bin 0's imaginary part"; both are corrected after the loop.
    for (int k = 0; k < m; k += 8)
    {
        for (int j = k; j < k + 8; ++j)
        {
            const float xr = x[j], xi = x[j + m], hr = h[j], hi = h[j + m];
            y[j] = xr * hr - xi * hi;
            y[j + m] = xr * hi + xi * hr;
        }
    }

    y[0] = dcX * dcH;
    y[m] = nyquistX * nyquistH;
}

void FFTConvolution::processRun(const float* input, float* output, int count)
{
    while (count > 0)
    {
        // The per-sample steps, a stretch at a time: the wrap of the read position comes before
        // the block step, and between two block steps the read and write positions advance
        // together without wrapping. A stretch is read in before it is written out, so an output
        // may be its input.
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
            stepMono();
        const int n = std::min(count, blockSize - writePos);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
        std::memcpy(inputL.get() + writePos, input, bytes);
        std::memcpy(output, outputL.get() + readPos, bytes);
        writePos += n;
        readPos += n;
        input += n;
        output += n;
        count -= n;
    }
}

void FFTConvolution::processRun(const float* inputLeft, const float* inputRight, float* outputLeft,
                                float* outputRight, int count)
{
    while (count > 0)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
            stepStereo();
        const int n = std::min(count, blockSize - writePos);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
        std::memcpy(inputL.get() + writePos, inputLeft, bytes);
        std::memcpy(inputR.get() + writePos, inputRight, bytes);
        std::memcpy(outputLeft, outputL.get() + readPos, bytes);
        std::memcpy(outputRight, outputR.get() + readPos, bytes);
        writePos += n;
        readPos += n;
        inputLeft += n;
        inputRight += n;
        outputLeft += n;
        outputRight += n;
        count -= n;
    }
}

void FFTConvolution::copyLeftHistoryToRight()
{
    const std::size_t n = static_cast<std::size_t>(fftSize);
    std::memcpy(inputR.get(), inputL.get(), sizeof(float) * n);
    std::memcpy(inputSpectrumR.get(), inputSpectrumL.get(), sizeof(float) * n);
    std::memcpy(historyR.get(), historyL.get(), sizeof(float) * n * static_cast<std::size_t>(numPartitions));
    std::memcpy(productRingR.get(), productRingL.get(), sizeof(float) * n * static_cast<std::size_t>(numSlots));
    std::memcpy(sumSpectrumR.get(), sumSpectrumL.get(), sizeof(float) * n);
    std::memcpy(outputR.get(), outputL.get(), sizeof(float) * n);
}

void FFTConvolution::stepMono()
{
    blockStep(inputL.get(), inputSpectrumL.get(), historyL.get(), productRingL.get(), sumSpectrumL.get(),
              outputL.get(), activeA.get(), fftL);
    advanceCounters();
}

void FFTConvolution::stepStereo()
{
    blockStep(inputL.get(), inputSpectrumL.get(), historyL.get(), productRingL.get(), sumSpectrumL.get(),
              outputL.get(), activeA.get(), fftL);
    blockStep(inputR.get(), inputSpectrumR.get(), historyR.get(), productRingR.get(), sumSpectrumR.get(),
              outputR.get(), activeB.get(), fftR);
    advanceCounters();
}

void FFTConvolution::advanceCounters()
{
    ++blockCounter;
    writePos = 0;
    historyPos = historyPos + 1 < numPartitions ? historyPos + 1 : 0;
    blocksSinceSwitch = std::min(blocksSinceSwitch + 1, numPartitions - 1);
}

void FFTConvolution::blockStep(float* input, float* inputSpectrum, float* history, float* productRing,
                               float* sumSpectrum, float* output, const float* active, RealFFT& fft)
{
    const std::size_t n = static_cast<std::size_t>(fftSize);
    const std::size_t m = static_cast<std::size_t>(blockSize); // bins with an imaginary part: 1..M-1
    const int t = blockCounter & slotMask;
    blockCounter = t;

    fft.forward(input, inputSpectrum);
    std::memcpy(history + static_cast<std::size_t>(historyPos) * n, inputSpectrum, sizeof(float) * n);

    // Output spectrum: input block (now - k) times partition k, summed over k in order, starting
    // from zero (0 + x is not always x: it turns -0 into +0). Terms up to `fresh` are multiplied
    // here, from the history; the rest were parked when the active spectra last changed.
    constexpr int maxPartitions = 32;
    const int numTerms = std::min(numPartitions, maxPartitions);
    const int fresh = std::min(numTerms, blocksSinceSwitch + 1);
    const float* x[maxPartitions];
    const float* h[maxPartitions];
    // The history slot of input block t - k walks back from historyPos (no division: this runs
    // every block step of the small engine).
    int slotOfTerm = historyPos;
    for (int k = 0; k < numTerms; ++k)
    {
        if (k < fresh)
        {
            x[k] = history + static_cast<std::size_t>(slotOfTerm) * n;
            h[k] = active + static_cast<std::size_t>(k) * n;
            slotOfTerm = slotOfTerm > 0 ? slotOfTerm - 1 : numPartitions - 1;
        }
        else
        {
            x[k] = productRing + static_cast<std::size_t>((t + k * (k + 1) / 2) & slotMask) * n;
            h[k] = nullptr;
        }
    }

#if defined(__SSE2__) || defined(_M_X64)
    // Four bins per step (real parts at j, imaginary parts at j + M), each lane in the scalar
    // order: the product's two rounded products, their difference or sum, then the running sum.
    for (std::size_t j = 0; j < m; j += 4)
    {
        __m128 re = _mm_setzero_ps();
        __m128 im = _mm_setzero_ps();
        for (int k = 0; k < fresh; ++k)
        {
            const __m128 xr = _mm_load_ps(x[k] + j), xi = _mm_load_ps(x[k] + j + m);
            const __m128 hr = _mm_load_ps(h[k] + j), hi = _mm_load_ps(h[k] + j + m);
            re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi)));
            im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr)));
        }
        for (int k = fresh; k < numTerms; ++k)
        {
            re = _mm_add_ps(re, _mm_load_ps(x[k] + j));
            im = _mm_add_ps(im, _mm_load_ps(x[k] + j + m));
        }
        _mm_store_ps(sumSpectrum + j, re);
        _mm_store_ps(sumSpectrum + j + m, im);
    }
#else
    for (std::size_t j = 0; j < m; ++j)
    {
        float re = 0.0f, im = 0.0f;
        for (int k = 0; k < fresh; ++k)
        {
            re += x[k][j] * h[k][j] - x[k][j + m] * h[k][j + m];
            im += x[k][j] * h[k][j + m] + x[k][j + m] * h[k][j];
        }
        for (int k = fresh; k < numTerms; ++k)
        {
            re += x[k][j];
            im += x[k][j + m];
        }
        sumSpectrum[j] = re;
        sumSpectrum[j + m] = im;
    }
#endif
    // Bin 0 holds DC and, where its imaginary part would be, the real Nyquist bin: both are
    // plain real products.
    float dc = 0.0f, nyquist = 0.0f;
    for (int k = 0; k < numTerms; ++k)
    {
        dc += k < fresh ? x[k][0] * h[k][0] : x[k][0];
        nyquist += k < fresh ? x[k][m] * h[k][m] : x[k][m];
    }
    sumSpectrum[0] = dc;
    sumSpectrum[m] = nyquist;
    // Partitions beyond what one pass takes (no engine of the plug-in has them), in order.
    for (int k = numTerms; k < numPartitions; ++k)
    {
        const bool fromHistory = k <= blocksSinceSwitch;
        const float* spectrum = history + static_cast<std::size_t>((historyPos - k + numPartitions) % numPartitions) * n;
        const float* partition = active + static_cast<std::size_t>(k) * n;
        const float* parked = productRing + static_cast<std::size_t>((t + k * (k + 1) / 2) & slotMask) * n;
        for (std::size_t j = 1; j < m; ++j)
        {
            sumSpectrum[j] += fromHistory ? spectrum[j] * partition[j] - spectrum[j + m] * partition[j + m] : parked[j];
            sumSpectrum[j + m] += fromHistory ? spectrum[j] * partition[j + m] + spectrum[j + m] * partition[j]
                                              : parked[j + m];
        }
        sumSpectrum[0] += fromHistory ? spectrum[0] * partition[0] : parked[0];
        sumSpectrum[m] += fromHistory ? spectrum[m] * partition[m] : parked[m];
    }

    fft.inverse(sumSpectrum, input);
    const float scale = static_cast<float>(1.0 / static_cast<double>(fftSize));

    // The half that was read out since the last block step is free again.
    const std::size_t half = static_cast<std::size_t>(blockSize);
    std::memset(output + (readPos == blockSize ? 0 : half), 0, sizeof(float) * half);

    // Overlap-add of the scaled block starting at the read position (0 or N/2): this block's first
    // half is due now, its second half (the tail) one block later. Two runs without a wrap.
    const std::size_t start = static_cast<std::size_t>(readPos);
    float* __restrict first = output + start;
    float* __restrict wrapped = output;
    const float* __restrict block = input;
    for (std::size_t j = 0; j < n - start; ++j)
        first[j] += block[j] * scale;
    for (std::size_t j = n - start; j < n; ++j)
        wrapped[j - (n - start)] += block[j] * scale;

    // The next block's samples overwrite the first half; the second half is the zero padding.
    std::memset(input + half, 0, sizeof(float) * half);
}
