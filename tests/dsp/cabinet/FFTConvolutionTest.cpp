#include "dsp/cabinet/FFTConvolution.h"
#include "dsp/cabinet/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> randomSignal(size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> x(length);
    for (auto& v : x)
        v = distribution(generator);
    return x;
}

// y[n] = sum_k h[k] x[n - k], in double precision.
std::vector<double> linearConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += static_cast<double>(h[k]) * x[n - k];
    return y;
}

std::vector<float> runMono(FFTConvolution& engine, std::vector<float> x)
{
    for (auto& v : x)
        engine.process(v);
    return x;
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::abs(x));
    return m;
}

struct EngineShape
{
    int partitions;
    int fftSize;
    int slots;
};

// The cabinet's four shapes and two smaller ones (one partition; the smallest legal size).
const EngineShape shapes[] = {
    {7, 128, 32}, {7, 256, 32}, {7, 1024, 32}, {7, 2048, 32}, {1, 16, 1}, {3, 64, 8},
};
} // namespace

// The packed layout (real parts of bins 0..N/2, then imaginary parts of bins 1..N/2-1) and the
// unscaled inverse, against a direct DFT.
TEST(RealFFT, PackedLayoutAndUnscaledInverseMatchTheDft)
{
    for (int n : {16, 128, 2048})
    {
        SCOPED_TRACE(n);
        RealFFT fft(n);
        EXPECT_EQ(fft.getLength(), n);
        const auto x = randomSignal(static_cast<size_t>(n), 7u);
        std::vector<float> packed(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        fft.forward(x.data(), packed.data());

        const int half = n / 2;
        for (int k = 0; k <= half; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int j = 0; j < n; ++j)
            {
                re += x[static_cast<size_t>(j)] * std::cos(2.0 * pi * k * j / n);
                im -= x[static_cast<size_t>(j)] * std::sin(2.0 * pi * k * j / n);
            }
            const double tolerance = 1e-5 * n;
            EXPECT_NEAR(packed[static_cast<size_t>(k)], re, tolerance) << "re " << k;
            if (k > 0 && k < half)
            {
                EXPECT_NEAR(std::abs(packed[static_cast<size_t>(half + k)]), std::abs(im), tolerance) << "im " << k;
            }
        }

        fft.inverse(packed.data(), back.data());
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(back[static_cast<size_t>(j)], n * x[static_cast<size_t>(j)], 1e-5 * n * n) << j;
    }
}

// A unit impulse as the response: the output is the input delayed by exactly N/2 samples.
TEST(FFTConvolution, UnitImpulseDelaysByHalfTheFftSize)
{
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE("N = " + std::to_string(shape.fftSize) + ", K = " + std::to_string(shape.partitions));
        FFTConvolution engine(shape.partitions, shape.fftSize, shape.slots);
        std::vector<float> response(static_cast<size_t>(shape.partitions * shape.fftSize / 2), 0.0f);
        response[0] = 1.0f;
        engine.loadImpulseA(response.data(), 0);
        engine.fillImpulse();

        const int delay = shape.fftSize / 2;
        const auto x = randomSignal(static_cast<size_t>(6 * shape.fftSize + 5), 11u);
        const auto y = runMono(engine, x);
        for (size_t n = 0; n < y.size(); ++n)
        {
            const float expected = n >= static_cast<size_t>(delay) ? x[n - static_cast<size_t>(delay)] : 0.0f;
            ASSERT_NEAR(y[n], expected, 2e-6f) << "sample " << n;
        }
    }
}

// A random response of K*N/2 taps read from an offset, random input over many blocks: the direct
// linear convolution, delayed by N/2, to float precision across all block boundaries.
TEST(FFTConvolution, MatchesDirectConvolutionAcrossBlocks)
{
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE("N = " + std::to_string(shape.fftSize) + ", K = " + std::to_string(shape.partitions));
        const int taps = shape.partitions * shape.fftSize / 2;
        const int offset = 37;
        const auto source = randomSignal(static_cast<size_t>(offset + taps), 3u);
        const std::vector<float> response(source.begin() + offset, source.end());

        FFTConvolution engine(shape.partitions, shape.fftSize, shape.slots);
        engine.loadImpulseA(source.data(), offset);
        engine.fillImpulse();

        const int delay = shape.fftSize / 2;
        const size_t length = static_cast<size_t>(std::max(12 * delay, 2 * taps + 3 * delay));
        const auto x = randomSignal(length, 5u);
        const auto y = runMono(engine, x);
        const auto reference = linearConvolution(x, response);

        // Float rounding grows with the transform size and the number of summed terms.
        const double tolerance = 2e-6 * maxAbs(reference) * std::sqrt(static_cast<double>(shape.fftSize));
        for (size_t n = 0; n < length; ++n)
        {
            const double expected = n >= static_cast<size_t>(delay) ? reference[n - static_cast<size_t>(delay)] : 0.0;
            ASSERT_NEAR(y[n], expected, tolerance) << "sample " << n;
        }
    }
}

// Staging without activation changes nothing; before the first activation and after reset the
// output is silent.
TEST(FFTConvolution, StagedResponseIsInactiveUntilFilled)
{
    const int k = 7, n = 128, s = 32, taps = k * n / 2;
    const auto first = randomSignal(static_cast<size_t>(taps), 21u);
    const auto second = randomSignal(static_cast<size_t>(taps), 22u);
    const auto x = randomSignal(20 * n, 23u);

    FFTConvolution silent(k, n, s);
    silent.loadImpulseA(first.data(), 0); // staged only
    for (float v : runMono(silent, x))
        ASSERT_EQ(v, 0.0f);

    FFTConvolution reference(k, n, s), staged(k, n, s);
    for (auto* engine : {&reference, &staged})
    {
        engine->loadImpulseA(first.data(), 0);
        engine->fillImpulse();
    }
    const std::vector<float> head(x.begin(), x.begin() + 7 * n + 13);
    const std::vector<float> rest(x.begin() + 7 * n + 13, x.end());
    runMono(reference, head);
    runMono(staged, head);
    staged.loadImpulseA(second.data(), 0); // mid-stream, not activated
    const auto expected = runMono(reference, rest);
    const auto actual = runMono(staged, rest);
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << i;

    staged.reset();
    EXPECT_EQ(staged.blockCounter, 0);
    EXPECT_EQ(staged.readPos, 0);
    EXPECT_EQ(staged.writePos, 0);
    for (float v : runMono(staged, x))
        ASSERT_EQ(v, 0.0f);
}

// fillImpulse at a block boundary mid-stream: input blocks transformed before the switch keep
// the old response (their tails run on for K-1 further blocks), later blocks get the new one.
TEST(FFTConvolution, MidStreamSwitchKeepsOldTailsForKMinusOneBlocks)
{
    const int k = 7, n = 128, s = 32, block = n / 2, taps = k * block;
    const auto oldResponse = randomSignal(static_cast<size_t>(taps), 31u);
    const auto newResponse = randomSignal(static_cast<size_t>(taps), 32u);
    const auto x = randomSignal(static_cast<size_t>(30 * block), 33u);

    FFTConvolution engine(k, n, s);
    engine.loadImpulseA(oldResponse.data(), 0);
    engine.fillImpulse();

    // Switch right before sample m*B: that call's block step transforms block m-1, so input
    // samples from (m-1)*B on meet the new response.
    const int m = 12;
    std::vector<float> y(x);
    for (int i = 0; i < static_cast<int>(y.size()); ++i)
    {
        if (i == m * block)
        {
            engine.loadImpulseA(newResponse.data(), 0);
            engine.fillImpulse();
        }
        engine.process(y[static_cast<size_t>(i)]);
    }

    const size_t switchSample = static_cast<size_t>((m - 1) * block);
    std::vector<float> before(x.size(), 0.0f), after(x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        (i < switchSample ? before : after)[i] = x[i];
    const auto oldPart = linearConvolution(before, oldResponse);
    const auto newPart = linearConvolution(after, newResponse);

    double oldTailInLastMixedBlock = 0.0, oldTailAfter = 0.0;
    for (size_t i = static_cast<size_t>(block); i < y.size(); ++i)
    {
        const size_t source = i - static_cast<size_t>(block);
        ASSERT_NEAR(y[i], oldPart[source] + newPart[source], 1e-4) << "sample " << i;
        // Output block j (source samples j*B ..) holds old tails while j - (m-1) < K.
        const size_t outputBlock = source / static_cast<size_t>(block);
        if (outputBlock == switchSample / block + static_cast<size_t>(k) - 1)
            oldTailInLastMixedBlock = std::max(oldTailInLastMixedBlock, std::abs(oldPart[source]));
        if (outputBlock >= switchSample / block + static_cast<size_t>(k))
            oldTailAfter = std::max(oldTailAfter, std::abs(oldPart[source]));
    }
    EXPECT_GT(oldTailInLastMixedBlock, 0.1); // the old response is still audible K-1 blocks on
    EXPECT_EQ(oldTailAfter, 0.0);            // and gone after that
}

// Stereo: slot A on the left, slot B on the right, each channel the same as a mono engine with
// that response and input; with identical responses and inputs the channels are identical.
TEST(FFTConvolution, StereoChannelsEqualMonoRuns)
{
    const int k = 7, n = 256, s = 32, taps = k * n / 2;
    const auto responseA = randomSignal(static_cast<size_t>(taps), 41u);
    const auto responseB = randomSignal(static_cast<size_t>(taps), 42u);
    const auto xl = randomSignal(static_cast<size_t>(15 * n + 3), 43u);
    const auto xr = randomSignal(xl.size(), 44u);

    auto monoRun = [&](const std::vector<float>& response, const std::vector<float>& x) {
        FFTConvolution engine(k, n, s);
        engine.loadImpulseA(response.data(), 0);
        engine.fillImpulse();
        return runMono(engine, x);
    };

    auto stereoRun = [&](const std::vector<float>& a, const std::vector<float>& b, std::vector<float> l,
                         std::vector<float> r) {
        FFTConvolution engine(k, n, s);
        engine.loadImpulseA(a.data(), 0);
        engine.loadImpulseB(b.data(), 0);
        engine.fillImpulse();
        for (size_t i = 0; i < l.size(); ++i)
            engine.process(l[i], r[i]);
        return std::make_pair(l, r);
    };

    const auto [left, right] = stereoRun(responseA, responseB, xl, xr);
    EXPECT_EQ(left, monoRun(responseA, xl));
    EXPECT_EQ(right, monoRun(responseB, xr));

    const auto [same1, same2] = stereoRun(responseA, responseA, xl, xl);
    EXPECT_EQ(same1, same2);
    EXPECT_EQ(same1, monoRun(responseA, xl));
}

// Runs of samples give exactly the per-sample calls, whatever the run lengths (across block steps
// and within them), mono and stereo; and a stereo stretch that follows a mono one, after the left
// history was copied to the right, gives what two mono runs give.
TEST(FFTConvolution, RunsOfSamplesGiveThePerSampleCalls)
{
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(testing::Message() << "N " << shape.fftSize << ", K " << shape.partitions);
        const int taps = shape.partitions * shape.fftSize / 2;
        const auto response = randomSignal(static_cast<size_t>(taps), 51u);
        const auto xl = randomSignal(static_cast<size_t>(9 * shape.fftSize + 5), 52u);
        const auto xr = randomSignal(xl.size(), 53u);
        auto prepared = [&] {
            auto engine = std::make_unique<FFTConvolution>(shape.partitions, shape.fftSize, shape.slots);
            engine->loadImpulseA(response.data(), 0);
            engine->loadImpulseB(response.data(), 0);
            engine->fillImpulse();
            return engine;
        };

        auto perSample = prepared(), runs = prepared();
        auto l1 = xl, r1 = xr, l2 = xl, r2 = xr;
        std::mt19937 rng(54u);
        for (size_t pos = 0; pos < xl.size();)
        {
            const int n = std::min(static_cast<int>(xl.size() - pos), std::uniform_int_distribution<int>(1, 300)(rng));
            for (int i = 0; i < n; ++i)
                perSample->process(l1[pos + static_cast<size_t>(i)], r1[pos + static_cast<size_t>(i)]);
            runs->processRun(l2.data() + pos, r2.data() + pos, l2.data() + pos, r2.data() + pos, n);
            pos += static_cast<size_t>(n);
        }
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);

        auto mono = prepared();
        auto m = xl;
        mono->processRun(m.data(), m.data(), 7);
        mono->processRun(m.data() + 7, m.data() + 7, static_cast<int>(m.size()) - 7);
        EXPECT_EQ(m, runMono(*prepared(), xl));

        // Mono on the left for a while, then stereo with the right's history made the left's.
        auto switched = prepared();
        auto sl = xl, sr = xl;
        const int split = 3 * shape.fftSize + 1;
        switched->processRun(sl.data(), sl.data(), split);
        switched->copyLeftHistoryToRight();
        std::copy(xr.begin() + split, xr.end(), sr.begin() + split);
        switched->processRun(sl.data() + split, sr.data() + split, sl.data() + split, sr.data() + split,
                             static_cast<int>(sl.size()) - split);
        std::copy(sl.begin(), sl.begin() + split, sr.begin());
        auto rightInput = xl;
        std::copy(xr.begin() + split, xr.end(), rightInput.begin() + split);
        EXPECT_EQ(sl, runMono(*prepared(), xl));
        EXPECT_EQ(sr, runMono(*prepared(), rightInput));
    }
}

namespace
{
// The engine as first written: every product of an input spectrum with a partition parked in the
// product ring when the block is transformed, with the spectrum active then, and the output
// spectrum summed from the ring. Mono, one sample per call.
struct ProductRingEngine
{
    int k, n, s;
    RealFFT fft;
    std::vector<float> staged, active, input, spectrum, ring, sum, output;
    int t = 0, readPos = 0, writePos = 0;

    ProductRingEngine(int partitions, int size, int slots)
        : k(partitions), n(size), s(slots), fft(size),
          staged(static_cast<size_t>(partitions * size)), active(staged.size()), input(static_cast<size_t>(size)),
          spectrum(input.size()), ring(static_cast<size_t>(slots * size)), sum(input.size()), output(input.size())
    {
    }

    void load(const std::vector<float>& response)
    {
        std::vector<float> partition(static_cast<size_t>(n));
        for (int i = 0; i < k; ++i)
        {
            std::fill(partition.begin(), partition.end(), 0.0f);
            std::copy(response.begin() + i * n / 2, response.begin() + (i + 1) * n / 2, partition.begin());
            fft.forward(partition.data(), staged.data() + i * n);
        }
    }

    void fill() { active = staged; }

    void multiply(const float* x, const float* h, float* y) const
    {
        const int m = n / 2;
        for (int j = 0; j < m; ++j)
        {
            y[j] = x[j] * h[j] - x[j + m] * h[j + m];
            y[j + m] = x[j] * h[j + m] + x[j + m] * h[j];
        }
        y[0] = x[0] * h[0];
        y[m] = x[m] * h[m];
    }

    void process(float& sample)
    {
        if (readPos > n - 1)
            readPos = 0;
        if (writePos > n / 2 - 1)
        {
            t &= s - 1;
            fft.forward(input.data(), spectrum.data());
            for (int i = 0; i < k; ++i)
                multiply(spectrum.data(), active.data() + i * n, ring.data() + ((t + i * (i + 3) / 2) & (s - 1)) * n);
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int m = 0; m < k; ++m)
                for (int j = 0; j < n; ++j)
                    sum[static_cast<size_t>(j)] += ring[static_cast<size_t>(((t + m * (m + 1) / 2) & (s - 1)) * n + j)];
            fft.inverse(sum.data(), input.data());
            const float scale = static_cast<float>(1.0 / static_cast<double>(n));
            for (auto& v : input)
                v *= scale;
            std::fill(output.begin() + (readPos == n / 2 ? 0 : n / 2), output.begin() + (readPos == n / 2 ? n / 2 : n), 0.0f);
            for (int j = 0; j < n; ++j)
                output[static_cast<size_t>((readPos + j) & (n - 1))] += input[static_cast<size_t>(j)];
            std::fill(input.begin(), input.end(), 0.0f);
            ++t;
            writePos = 0;
        }
        input[static_cast<size_t>(writePos++)] = sample;
        sample = output[static_cast<size_t>(readPos++)];
    }
};
} // namespace

// Responses switched at times that leave old tails pending (two switches fewer than K blocks
// apart included): every output sample is, to the bit, what parking every product gives.
TEST(FFTConvolution, SwitchesGiveExactlyTheParkedProducts)
{
    for (const auto& shape : { shapes[0], shapes[2], shapes[5] })
    {
        SCOPED_TRACE(testing::Message() << "N " << shape.fftSize << ", K " << shape.partitions);
        const int taps = shape.partitions * shape.fftSize / 2;
        const int block = shape.fftSize / 2;
        std::vector<std::vector<float>> responses;
        for (unsigned r = 0; r < 4; ++r)
            responses.push_back(randomSignal(static_cast<size_t>(taps), 60u + r));
        const auto x = randomSignal(static_cast<size_t>(40 * block), 65u);
        // Switch points in samples: mid-block, then 2 blocks later (within K - 1), then much later.
        const int switches[] = { 3 * block + 5, 5 * block + 1, 25 * block + block / 2 };

        FFTConvolution engine(shape.partitions, shape.fftSize, shape.slots);
        FFTConvolution stereo(shape.partitions, shape.fftSize, shape.slots);
        ProductRingEngine reference(shape.partitions, shape.fftSize, shape.slots);
        auto activate = [&](const std::vector<float>& response) {
            engine.loadImpulseA(response.data(), 0);
            engine.fillImpulse();
            stereo.loadImpulseA(response.data(), 0);
            stereo.loadImpulseB(response.data(), 0);
            stereo.fillImpulse();
            reference.load(response);
            reference.fill();
        };
        activate(responses[0]);
        auto y = x, l = x, r = x, expected = x;
        int next = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (next < 3 && static_cast<int>(i) == switches[next])
                activate(responses[static_cast<size_t>(++next)]);
            engine.process(y[i]);
            stereo.process(l[i], r[i]);
            reference.process(expected[i]);
        }
        EXPECT_EQ(y, expected);
        EXPECT_EQ(l, expected);
        EXPECT_EQ(r, expected);
    }
}
