#pragma once

#include "dsp/ModuleBase.h"
#include "dsp/StereoLanes.h"

#include <cmath>

// One-pole recursive lowpass with an exponential pole, p = e^(-2 pi f / fs):
//     y[n] = (1 - p) x[n] + p y[n-1]
// Unity gain at DC. The high-pass form outputs x[n] - y[n]: zero at DC and 2p / (1 + p) at the
// Nyquist frequency (not a bilinear high-pass; the coupling capacitors of the power amp are
// modelled this way).
//
// Silent (lowpass) or transparent (high-pass) until calc() has run with a rate and frequency set.
class OnePole : public ModuleBase
{
public:
    OnePole() = default;
    ~OnePole() override = default;

    void resetBuffer() override
    {
        zL = 0.0;
        zR = 0.0;
    }

    // Clears the coefficients; the frequency stays, so calc() restores the response.
    void resetCoeffs() override
    {
        a0 = 0.0;
        b1 = 0.0;
    }

    void calc() override
    {
        const double p = std::exp(static_cast<double>(frequency) * (-6.283185307179586)
                                  / static_cast<double>(sampleRate));
        a0 = 1.0 - p;
        b1 = -p;
    }

    void setFrequency(float hz) { frequency = hz; }

    // Lowpass.
    void process(double& x) final { x = lowpassStep(x, zL); }

    void process(double& l, double& r) final
    {
        l = lowpassStep(l, zL);
        r = lowpassStep(r, zR);
    }

    // High-pass: the input minus the lowpass output, which becomes the lowpass state as usual.
    void processHP(double& x) { x = highpassStep(x, zL); }

    void processHP(double& l, double& r)
    {
        l = highpassStep(l, zL);
        r = highpassStep(r, zR);
    }

    // One sample with the state z given by the caller: double for one channel, StereoLanes for
    // both (the stage chain keeps the state in locals while it runs a block).
    template <class V>
    BASALT_INLINE V lowpassStep(V x, V& z) const
    {
        const V y = Lanes::splat<V>(a0) * x - Lanes::splat<V>(b1) * z;
        z = y;
        return y;
    }

    template <class V>
    BASALT_INLINE V highpassStep(V x, V& z) const
    {
        return x - lowpassStep(x, z);
    }

    float frequency = 0.0f; // corner, Hz; taken by the next calc()
    double a0 = 0.0;        // input coefficient, 1 - p
    double b1 = 0.0;        // feedback coefficient, stored as -p
    double zL = 0.0;        // previous lowpass output, left or mono
    double zR = 0.0;        // previous lowpass output, right

    // The coefficients the steps read, compared bit for bit.
    bool hasCoefficientsOf(const OnePole& other) const
    {
        return Lanes::sameBits(a0, other.a0) && Lanes::sameBits(b1, other.b1);
    }
};
