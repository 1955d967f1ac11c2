#pragma once

#include "dsp/StereoLanes.h"

#include <cstddef>
#include <utility>

// Oversampling support for the stage chain: the factor allowed at the host rate, the oversampled
// rate, and two identical 14th-order elliptic lowpass filters at the oversampled rate, one before
// the nonlinear stages (interpolation after zero-stuffing) and one after them (anti-alias before
// decimation), for a mono and a stereo signal. The chain does the stuffing and decimation itself.
//
// Oversampling index: 0 = 1x (filters bypassed), 1 = 2x, 2 = 4x, 3 = 8x.
class OversamplingBase2
{
public:
    static constexpr int order = 14;
    // Below this host rate the chain never runs at 1x: the tube stage's feedback loop, with its
    // one-sample delay, rings by itself near half such a low rate.
    static constexpr float lowestOneToOneRate = 44100.0f;
    static constexpr int numCoeffs = order + 1;

    // The three coefficient sets, entry k being the coefficient of z^-(14 - k) (entry 14 is z^0;
    // each A set ends in 1.0). Elliptic lowpasses with all zeros on the unit circle, cut off just
    // below the host's Nyquist frequency for 2x, 4x and 8x.
    static const double AHalfBand[numCoeffs];
    static const double BHalfBand[numCoeffs];
    static const double AQuarterBand[numCoeffs];
    static const double BQuarterBand[numCoeffs];
    static const double AEighthBand[numCoeffs];
    static const double BEighthBand[numCoeffs];

    // One filter instance's memory: the last 14 inputs and outputs. Each value is stored twice,
    // at i and i + 14, so that the 14 most recent values always lie contiguously from `newest`
    // (x[newest + m - 1] is x[n - m]) and a new sample costs two stores instead of a shift.
    // V is double for one channel, StereoLanes for both channels of one instance pair.
    template <class V>
    struct Ring
    {
        V x[2 * order];
        V y[2 * order];
        int newest = 0;

        void clear()
        {
            for (int i = 0; i < 2 * order; ++i)
                x[i] = y[i] = Lanes::splat<V>(0.0);
            newest = 0;
        }

        // x[n - m] and y[n - m], m = 1..14.
        V input(int m) const { return x[newest + m - 1]; }
        V output(int m) const { return y[newest + m - 1]; }

        // Starts the ring over at newest = 0 with the given values of x[n - m], y[n - m].
        void setPast(int m, V in, V out)
        {
            x[m - 1] = x[m - 1 + order] = in;
            y[m - 1] = y[m - 1 + order] = out;
        }
    };

    struct History : Ring<double>
    {
        History() { clear(); }
    };

    // The left and right instances as one ring of lanes (StereoLanes or DoublePair), and back.
    template <class V>
    static void joinLanes(const History& left, const History& right, Ring<V>& lanes)
    {
        for (int m = 1; m <= order; ++m)
            lanes.setPast(m, V(left.input(m), right.input(m)), V(left.output(m), right.output(m)));
        lanes.newest = 0;
    }

    template <class V>
    static void splitLanes(const Ring<V>& lanes, History& left, History& right)
    {
        for (int m = 1; m <= order; ++m)
        {
            const V in = lanes.input(m), out = lanes.output(m);
            left.setPast(m, in.left(), out.left());
            right.setPast(m, in.right(), out.right());
        }
        left.newest = right.newest = 0;
    }

    OversamplingBase2() = default;
    virtual ~OversamplingBase2() = default;

    OversamplingBase2(const OversamplingBase2&) = delete;
    OversamplingBase2& operator=(const OversamplingBase2&) = delete;

    virtual void resetOversampling()
    {
        resetOversamplingBuffer();
        resetOversamplingCoeffs();
    }

    virtual void resetOversamplingBuffer()
    {
        preL.clear();
        postL.clear();
        preR.clear();
        postR.clear();
    }

    // The loaded coefficients stay: only recalcOversamplingCoeffs() changes them.
    virtual void resetOversamplingCoeffs() {}

    // Records the requested index; nothing changes until calcOversampling() and
    // recalcOversamplingCoeffs().
    virtual void setNumOfOversampling(int index) { numOfOversampling = index; }

    // Limits the requested index to what the host rate allows (the processing rate stays below
    // about 400 kHz, and host rates below lowestOneToOneRate run at least at 2x) and computes the
    // oversampled rate.
    virtual void calcOversampling();

    // Loads the set of the (limited) index and clears the filter histories.
    virtual void recalcOversamplingCoeffs();

    void setOversamplingSampleRate(float rate) { baseRate = rate; }

    void preProcessFilter(double& x)
    {
        if (oversamplingActive)
            x = filter(x, preL);
    }

    void preProcessFilter(double& l, double& r)
    {
        if (oversamplingActive)
        {
            l = filter(l, preL);
            r = filter(r, preR);
        }
    }

    void postProcessFilter(double& x)
    {
        if (oversamplingActive)
            x = filter(x, postL);
    }

    void postProcessFilter(double& l, double& r)
    {
        if (oversamplingActive)
        {
            l = filter(l, postL);
            r = filter(r, postR);
        }
    }

    int numOfOversampling = 0;       // requested index, overwritten with the allowed one
    int currentOversampling = 0;     // index whose coefficients are loaded
    bool oversamplingActive = false; // currentOversampling != 0
    float baseRate = 0.0f;           // host rate, Hz
    float oversampledRate = 44100.0f; // baseRate * 2^index, Hz
    double bCoeffs[numCoeffs] = {};  // b[m] multiplies x[n - m]
    double aCoeffs[numCoeffs] = {};  // a[m] multiplies y[n - m]; a[0] = 1
    History preL, postL, preR, postR;

    // One sample through one instance (double) or through the left and right instances together
    // (StereoLanes). The numerator is symmetric, so only b[0..7] are used, each on the sum of its
    // two mirrored inputs. Order of the additions as written.
    template <class V>
    BASALT_INLINE V filter(V x, Ring<V>& h) const
    {
        using Lanes::splat;
        // X[m - 1] = x[n - m], m = 1..14.
        const V* X = h.x + h.newest;
        const double* b = bCoeffs;

        V acc = splat<V>(b[0]) * (x + X[13]);
        acc = splat<V>(b[1]) * (X[0] + X[12]) + acc;
        acc = splat<V>(b[2]) * (X[1] + X[11]) + acc;
        acc = splat<V>(b[3]) * (X[2] + X[10]) + acc;
        acc = splat<V>(b[4]) * (X[3] + X[9]) + acc;
        acc = splat<V>(b[5]) * (X[4] + X[8]) + acc;
        acc = splat<V>(b[6]) * (X[5] + X[7]) + acc;
        acc = splat<V>(b[7]) * X[6] + acc;
        return recursion(acc, x, h);
    }

    // The second half of filter(): from the numerator's sum on, the poles, the flush and the
    // history update with the input x.
    template <class V>
    BASALT_INLINE V recursion(V acc, V x, Ring<V>& h) const
    {
        using Lanes::splat;
        // Y[m - 1] = y[n - m], m = 1..14.
        const V* Y = h.y + h.newest;
        const double* a = aCoeffs;
        for (int m = 1; m <= order; ++m)
            acc = acc - splat<V>(a[m]) * Y[m - 1];

        // Flushes results below about 1e-36 to exactly zero: the long recursion never reaches
        // denormal numbers. Two separate additions, not to be folded.
        acc = acc + splat<V>(1e-20);
        acc = acc + splat<V>(-1e-20);

        // The oldest value drops out; the new one becomes x[n - 1] / y[n - 1].
        const int slot = h.newest == 0 ? order - 1 : h.newest - 1;
        h.x[slot] = h.x[slot + order] = x;
        h.y[slot] = h.y[slot + order] = acc;
        h.newest = slot;
        return acc;
    }

    // The interpolation filter's numerators for one host frame at factor N: the frame's input x
    // followed by N - 1 zeros. Of the 15 inputs a numerator sees, only those a multiple of N
    // samples from a frame's first sample are not zero (the frame inputs u[0] = x, u[1], ... from
    // the history), and a product of a coefficient with an exact zero adds nothing to the sum:
    // numerators[k], the numerator at the frame's sample k, is filter()'s sum with those terms left
    // out, which is the same number (only the sign of an all-zero sum may differ, and the flush
    // makes every zero result +0). Call with the history as it is before the frame's first sample.
    template <int N, class V>
    BASALT_INLINE void stuffedNumerators(V x, const Ring<V>& h, V* numerators) const
    {
        // u[j]: the input of the frame j frames back, at delay j N from this frame's first sample.
        constexpr std::size_t frames = static_cast<std::size_t>(order / N + 1);
        V u[frames];
        u[0] = x;
        for (int j = 1; j <= order / N; ++j)
            u[j] = h.input(j * N);
        fillNumerators<N>(u, numerators, std::make_integer_sequence<int, N>());
    }

private:
    template <int N, class V, int... k>
    BASALT_INLINE void fillNumerators(const V* u, V* numerators, std::integer_sequence<int, k...>) const
    {
        ((numerators[k] = numeratorTerms<N, k, 0, false>(u, Lanes::splat<V>(0.0))), ...);
    }

    // Delay m holds a frame input at the frame's sample k when m - k is a non-negative multiple
    // of N; it is u[(m - k) / N] then.
    template <int N, int k>
    static constexpr bool holdsInput(int m)
    {
        return m >= k && (m - k) % N == 0;
    }

    // The terms j.. of filter()'s numerator at sample k, in filter()'s order: term j is
    // b[j] (x[n - j] + x[n - 14 + j]) (j = 0..6) or b[7] x[n - 7], left out when both inputs are
    // zero, with the zero left out of the sum when one is.
    template <int N, int k, int j, bool started, class V>
    BASALT_INLINE V numeratorTerms(const V* u, V acc) const
    {
        if constexpr (j > order / 2)
        {
            return acc;
        }
        else
        {
            constexpr int near = j, far = order - j;
            constexpr bool hasNear = holdsInput<N, k>(near);
            constexpr bool hasFar = far != near && holdsInput<N, k>(far);
            if constexpr (!hasNear && !hasFar)
            {
                return numeratorTerms<N, k, j + 1, started>(u, acc);
            }
            else
            {
                V sum;
                if constexpr (hasNear && hasFar)
                    sum = u[(near - k) / N] + u[(far - k) / N];
                else if constexpr (hasNear)
                    sum = u[(near - k) / N];
                else
                    sum = u[(far - k) / N];
                const V term = Lanes::splat<V>(bCoeffs[j]) * sum;
                if constexpr (started)
                    return numeratorTerms<N, k, j + 1, true>(u, term + acc);
                else
                    return numeratorTerms<N, k, j + 1, true>(u, term);
            }
        }
    }
};
