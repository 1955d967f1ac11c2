#pragma once

#include "dsp/ModuleBase.h"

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
    void process(double& x) final
    {
        const double y = a0 * x - b1 * zL;
        zL = y;
        x = y;
    }

    void process(double& l, double& r) final
    {
        const double yl = a0 * l - b1 * zL;
        zL = yl;
        l = yl;
        const double yr = a0 * r - b1 * zR;
        zR = yr;
        r = yr;
    }

    // High-pass: the input minus the lowpass output, which becomes the lowpass state as usual.
    void processHP(double& x)
    {
        const double y = a0 * x - b1 * zL;
        zL = y;
        x = x - y;
    }

    void processHP(double& l, double& r)
    {
        const double yl = a0 * l - b1 * zL;
        zL = yl;
        l = l - yl;
        const double yr = a0 * r - b1 * zR;
        zR = yr;
        r = r - yr;
    }

    float frequency = 0.0f; // corner, Hz; taken by the next calc()
    double a0 = 0.0;        // input coefficient, 1 - p
    double b1 = 0.0;        // feedback coefficient, stored as -p
    double zL = 0.0;        // previous lowpass output, left or mono
    double zR = 0.0;        // previous lowpass output, right
};
