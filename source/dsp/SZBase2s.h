#pragma once

#include "dsp/SZBase.h"
#include "dsp/StereoLanes.h"

// Second-order section from an analog prototype
//     H(s) = (num[2] s^2 + num[1] s + num[0]) / (den[2] s^2 + den[1] s + den[0])
// converted by the bilinear transform and normalised by the denominator's z^0 coefficient, run as
// a direct form I biquad in double precision. A concrete section overrides calc() and hands its
// prototype to setCoeffs(). Silent until then.
class SZBase2s : public SZBase
{
public:
    SZBase2s() = default;
    ~SZBase2s() override = default;

    void resetBuffer() override
    {
        x1L = x2L = y1L = y2L = 0.0;
        x1R = x2R = y1R = y2R = 0.0;
    }

    // A section that outputs 0 until coefficients are set again.
    void resetCoeffs() override
    {
        a0 = 1.0;
        a1 = a2 = 0.0;
        b0 = b1 = b2 = 0.0;
    }

    void process(double& x) final { x = step(x, x1L, x2L, y1L, y2L); }

    void process(double& l, double& r) final
    {
        l = step(l, x1L, x2L, y1L, y2L);
        r = step(r, x1R, x2R, y1R, y2R);
    }

    // One sample with the history given by the caller (double or StereoLanes).
    template <class V>
    BASALT_INLINE V step(V x, V& x1, V& x2, V& y1, V& y2) const
    {
        V y = Lanes::splat<V>(b0) * x + (Lanes::splat<V>(b1) * x1 + Lanes::splat<V>(b2) * x2)
              - Lanes::splat<V>(a2) * y2 - Lanes::splat<V>(a1) * y1;
        // Flushes anything below about 1e-36 to exactly zero: a decaying section never produces
        // denormals. Two separate additions, not to be folded. From |y| = 2^-12 on, 1e-20 is less
        // than half the spacing of the doubles around y, so both additions return y itself: a
        // (predicted) branch then skips them, which takes them off the path of the next sample.
        if (Lanes::allOf(Lanes::greaterEqual(Lanes::absOf(y), Lanes::splat<V>(0x1p-12))))
        {
            y = Lanes::keepBranch(y);
        }
        else
        {
            y = y + Lanes::splat<V>(-1e-20);
            y = y + Lanes::splat<V>(1e-20);
        }
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void preCalc() override {}

    // Converts the prototype at the section's sample rate; the history is not touched.
    void setCoeffs(double* den, double* num) override
    {
        const double fs = static_cast<double>(sampleRate);
        a0 = s_to_z(den, 2, 0, fs);
        a1 = s_to_z(den, 2, 1, fs) / a0;
        a2 = s_to_z(den, 2, 2, fs) / a0;
        b0 = s_to_z(num, 2, 0, fs) / a0;
        b1 = s_to_z(num, 2, 1, fs) / a0;
        b2 = s_to_z(num, 2, 2, fs) / a0;
    }

    double a0 = 1.0; // z^0 denominator coefficient before normalisation
    double a1 = 0.0, a2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double x1L = 0.0, x2L = 0.0, y1L = 0.0, y2L = 0.0;
    double x1R = 0.0, x2R = 0.0, y1R = 0.0, y2R = 0.0;
};
