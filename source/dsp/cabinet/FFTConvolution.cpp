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
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(numPartitions) * static_cast<std::size_t>(fftSize);
    std::memcpy(activeA.get(), spectrumA.get(), bytes);
    std::memcpy(activeB.get(), spectrumB.get(), bytes);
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

void FFTConvolution::processBlock(float* samples, int count)
{
    while (count > 0)
    {
        // The per-sample steps, a stretch at a time: the wrap of the read position comes before
        // the block step, and between two block steps the read and write positions advance
        // together without wrapping.
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
        {
            blockStep(inputL.get(), inputSpectrumL.get(), productRingL.get(), sumSpectrumL.get(), outputL.get(),
                      activeA.get(), fftL);
            ++blockCounter;
            writePos = 0;
        }
        const int n = std::min(count, blockSize - writePos);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
        std::memcpy(inputL.get() + writePos, samples, bytes);
        std::memcpy(samples, outputL.get() + readPos, bytes);
        writePos += n;
        readPos += n;
        samples += n;
        count -= n;
    }
}

void FFTConvolution::processBlock(float* left, float* right, int count)
{
    while (count > 0)
    {
        if (readPos > fftSize - 1)
            readPos = 0;
        if (writePos > blockSize - 1)
        {
            blockStep(inputL.get(), inputSpectrumL.get(), productRingL.get(), sumSpectrumL.get(), outputL.get(),
                      activeA.get(), fftL);
            blockStep(inputR.get(), inputSpectrumR.get(), productRingR.get(), sumSpectrumR.get(), outputR.get(),
                      activeB.get(), fftR);
            ++blockCounter;
            writePos = 0;
        }
        const int n = std::min(count, blockSize - writePos);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
        std::memcpy(inputL.get() + writePos, left, bytes);
        std::memcpy(inputR.get() + writePos, right, bytes);
        std::memcpy(left, outputL.get() + readPos, bytes);
        std::memcpy(right, outputR.get() + readPos, bytes);
        writePos += n;
        readPos += n;
        left += n;
        right += n;
        count -= n;
    }
}

void FFTConvolution::copyLeftHistoryToRight()
{
    const std::size_t n = static_cast<std::size_t>(fftSize);
    std::memcpy(inputR.get(), inputL.get(), sizeof(float) * n);
    std::memcpy(inputSpectrumR.get(), inputSpectrumL.get(), sizeof(float) * n);
    std::memcpy(productRingR.get(), productRingL.get(), sizeof(float) * n * static_cast<std::size_t>(numSlots));
    std::memcpy(sumSpectrumR.get(), sumSpectrumL.get(), sizeof(float) * n);
    std::memcpy(outputR.get(), outputL.get(), sizeof(float) * n);
}

void FFTConvolution::blockStep(float* input, float* inputSpectrum, float* productRing, float* sumSpectrum,
                               float* output, const float* active, RealFFT& fft)
{
    const std::size_t n = static_cast<std::size_t>(fftSize);
    const int t = blockCounter & slotMask;
    blockCounter = t;

    fft.forward(input, inputSpectrum);

    // Product of this input block with partition i, parked where block t + i will look for it.
    for (int i = 0; i < numPartitions; ++i)
    {
        const int slot = (t + i * (i + 3) / 2) & slotMask;
        chunkMultiplyComplex(inputSpectrum, active + static_cast<std::size_t>(i) * n,
                             productRing + static_cast<std::size_t>(slot) * n);
    }

    // Output spectrum: input block (now - m) times partition m, summed over m in order, starting
    // from zero (0 + x is not always x: it turns -0 into +0), in one pass over the bins.
    constexpr int maxPartitions = 16;
    const float* terms[maxPartitions];
    const int numTerms = std::min(numPartitions, maxPartitions);
    for (int m = 0; m < numTerms; ++m)
        terms[m] = productRing + static_cast<std::size_t>((t + m * (m + 1) / 2) & slotMask) * n;
#if defined(__SSE2__) || defined(_M_X64)
    // Four bins per step, each lane adding its terms in the same order (buffers are 64-byte
    // aligned and N a multiple of 16).
    for (std::size_t j = 0; j < n; j += 4)
    {
        __m128 sum = _mm_setzero_ps();
        for (int m = 0; m < numTerms; ++m)
            sum = _mm_add_ps(sum, _mm_load_ps(terms[m] + j));
        _mm_store_ps(sumSpectrum + j, sum);
    }
#else
    for (std::size_t j = 0; j < n; ++j)
    {
        float sum = 0.0f;
        for (int m = 0; m < numTerms; ++m)
            sum += terms[m][j];
        sumSpectrum[j] = sum;
    }
#endif
    for (int m = numTerms; m < numPartitions; ++m)
    {
        const float* __restrict product = productRing + static_cast<std::size_t>((t + m * (m + 1) / 2) & slotMask) * n;
        float* __restrict sum = sumSpectrum;
        for (std::size_t j = 0; j < n; ++j)
            sum[j] += product[j];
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
