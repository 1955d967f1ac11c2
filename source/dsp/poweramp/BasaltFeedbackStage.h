#pragma once

#include "dsp/SZBase2s.h"

// The negative-feedback network from the speaker output back to the phase inverter's grid, as
// its analog transfer function
//     H(s) = (0.2706 s^2 + 220000 s) / (0.2706 s^2 + 2032383.106 s + 20322000)
// Poles near -10 rad/s (1.59 Hz, the DC block) and -7.5e6 rad/s, zeros at 0 and -8.1e5 rad/s:
// about 0.108 of the output across the audio band. Converted at the stage's sample rate (the
// oversampled rate) by the unwarped bilinear transform. Silent until calc().
class BasaltFeedbackStage : public SZBase2s
{
public:
    BasaltFeedbackStage()
    {
        resetBuffer();
        resetCoeffs();
    }

    ~BasaltFeedbackStage() override = default;

    void calc() override
    {
        // Indexed by the power of s. The numerator's s^1 term is the double just below 220000,
        // kept as it is.
        double den[3] = { 20322000.0, 2032383.106, 0.2706 };
        double num[3] = { 0.0, 219999.99999999997, 0.2706 };
        setCoeffs(den, num);
    }
};
