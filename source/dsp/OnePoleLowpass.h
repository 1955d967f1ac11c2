#pragma once

#include "dsp/ModuleBase.h"
#include "dsp/StereoLanes.h"

#include <cmath>

// Zero-delay-feedback one-pole lowpass: a trapezoidal integrator in a feedback loop, solved for
// the present output (topology-preserving transform). With g = tan(pi f / fs), prewarped so that
// the -3 dB point lands exactly on f:
//     v  = (g x + s) / (1 + g)
//     s' = v + g (x - v)
// Unity gain at DC, a zero at the Nyquist frequency.
//
// Silent until calc() has run with a rate and frequency set.
class OnePoleLowpass : public ModuleBase
{
public:
    OnePoleLowpass() = default;
    ~OnePoleLowpass() override = default;

    void resetBuffer() override
    {
        sL = 0.0;
        sR = 0.0;
    }

    // Clears the coefficients and the frequency: the owner sets the frequency again before calc().
    void resetCoeffs() override
    {
        frequency = 0.0f;
        g = 0.0;
        norm = 0.0;
    }

    void calc() override
    {
        g = std::tan(static_cast<double>(frequency) * 3.141592653589793
                     / static_cast<double>(sampleRate));
        norm = 1.0 / (1.0 + g);
    }

    void setFrequency(float hz) { frequency = hz; }

    void process(double& x) final { x = step(x, sL); }

    void process(double& l, double& r) final
    {
        l = step(l, sL);
        r = step(r, sR);
    }

    // One sample with the integrator state s given by the caller (double or StereoLanes).
    template <class V>
    BASALT_INLINE V step(V x, V& s) const
    {
        const V v = (Lanes::splat<V>(g) * x + s) * Lanes::splat<V>(norm);
        s = (x - v) * Lanes::splat<V>(g) + v;
        return v;
    }

    float frequency = 0.0f; // cutoff, Hz; taken by the next calc()
    double g = 0.0;         // integrator gain tan(pi f / fs)
    double norm = 0.0;      // 1 / (1 + g)
    double sL = 0.0;        // integrator state, left or mono
    double sR = 0.0;        // integrator state, right

    // The coefficients step() reads, compared bit for bit.
    bool hasCoefficientsOf(const OnePoleLowpass& other) const
    {
        return Lanes::sameBits(g, other.g) && Lanes::sameBits(norm, other.norm);
    }
};
