#pragma once

#include "dsp/OnePoleLowpass.h"
#include "dsp/poweramp/EffectiveOversampling.h"
#include "dsp/poweramp/Tube1TableReader.h"

#include <algorithm>
#include <cmath>

// One push-pull pair of output tubes whose common grid bias sags with the signal level.
//
// The driving signal x (volts) goes to the two grids in opposite phase, on top of a common bias:
//     gA = x + v + fixedBias + c,   gB = -x + v + fixedBias + c,   output = plate(gA) - plate(gB)
// with plate() the output-tube curve of the table reader this class derives from, c the adjustable
// bias (bias * biasRange + biasOffset) and v the supply sag: |sag * x|, capped at maxRect, through
// a peak hold with a 20 ms exponential release, a 10 ms smoother and a 10 Hz lowpass. Loud passages
// thereby move both grids towards conduction together for tens of milliseconds, which changes the
// pair's gain and compression the way a sagging supply does. With the detector at rest the pair is
// odd-symmetric (input -x gives exactly minus the output for x), so it adds mostly odd harmonics.
//
// The table, its meta values and the oversampling index are the reader's own (setMeta, setTable,
// setOversampling). sampleRate is the host rate; calc() derives the processing rate from it.
class TubePP1SagBias : public Tube1TableReader
{
public:
    TubePP1SagBias()
    {
        setDetectorCoeffs(sampleRate); // provisional, as setSampleRate would make them
        sagFilter.setFrequency(10.0f);
        reset();
    }

    ~TubePP1SagBias() override = default;

    // Host rate. The detector gets provisional 10 ms coefficients for it (attack and release
    // alike); calc() replaces them with the ones for the processing rate.
    void setSampleRate(float fs) override
    {
        sampleRate = fs;
        setDetectorCoeffs(fs);
        sagFilter.setSampleRate(fs);
        sagFilter.setFrequency(10.0f);
        sagFilter.calc();
    }

    void resetBuffer() override
    {
        envL = envR = 0.0;
        smoothL = smoothR = 0.0;
        sagFilter.resetBuffer();
    }

    // Clears the sag filter's coefficients (its frequency comes back at 10 Hz); the bias settings
    // and the detector coefficients stay.
    void resetCoeffs() override
    {
        sagFilter.resetCoeffs();
        sagFilter.setFrequency(10.0f);
    }

    // Coefficients for the processing rate r = host rate * effective oversampling factor:
    // detector smoothing 10 ms, peak release 20 ms, sag lowpass 10 Hz.
    void calc() override
    {
        const int factor = effectiveOversamplingFactor(oversampling, sampleRate);
        const float r = sampleRate * static_cast<float>(factor);
        attackCoeff = 1.0f - std::exp(-1.0f / (r * 10.0f * 0.001f));
        releaseCoeff = 1.0f - std::exp(-1.0f / (20.0f * r * 0.001f));
        sagFilter.setSampleRate(r);
        sagFilter.setFrequency(10.0f);
        sagFilter.calc();
        if (r != processRate)
            processRate = r;
    }

    void setSag(float value) { sag = value; }
    void setBias(float value) { bias = value; }
    void setFixedBias(float volts) { fixedBias = volts; }
    void setMaxRect(float volts) { maxRect = volts; }

    // The adjustable bias spans range volts centred on 0: bias 0.5 adds nothing.
    void setBiasRange(float range)
    {
        biasRange = range;
        biasOffset = range * -0.5f;
    }

    void process(double& x) override { x = step(x, envL, smoothL, sagFilter.sL); }

    // Both detectors, then both channels through the stereo sag filter, then the left pair and the
    // right pair.
    void process(double& l, double& r) override
    {
        l = step(l, envL, smoothL, sagFilter.sL);
        r = step(r, envR, smoothR, sagFilter.sR);
    }

    // One sample with the detector and sag-filter state given by the caller: one channel (double)
    // or both (StereoLanes).
    template <class V>
    BASALT_INLINE V step(V x, V& env, V& smooth, V& sagState) const
    {
        detect(x, env, smooth);
        const V v = sagFilter.step(smooth, sagState);
        return pair(x, v);
    }

    float sag = 0.0f;            // gain from the drive to the sag detector
    float bias = 0.5f;           // adjustable bias position, 0..1
    float fixedBias = 0.0f;      // fixed grid bias, V
    float biasOffset = -40.0f;   // -0.5 * biasRange, V
    float biasRange = 80.0f;     // span of the adjustable bias, V
    float maxRect = 50.0f;       // ceiling of the rectified detector input, V
    float attackCoeff = 0.0f;    // detector smoothing, 1 - e^(-1 / (10 ms * rate))
    float releaseCoeff = 0.0f;   // peak-hold decay per sample, 1 - e^(-1 / (20 ms * rate))
    double envL = 0.0;           // peak-hold state, left or mono, V
    double envR = 0.0;           // peak-hold state, right, V
    double smoothL = 0.0;        // smoothed detector, left or mono, V
    double smoothR = 0.0;        // smoothed detector, right, V
    OnePoleLowpass sagFilter;    // the detector's final 10 Hz lowpass, its own state per channel

    // Every setting and coefficient step() reads, compared bit for bit (a new setting belongs
    // here too): true when this pair computes what `other` computes from the same state.
    bool hasSettingsOf(const TubePP1SagBias& other) const
    {
        using Lanes::sameBits;
        return readsLike(other) && sameBits(sag, other.sag) && sameBits(bias, other.bias)
               && sameBits(fixedBias, other.fixedBias) && sameBits(biasOffset, other.biasOffset)
               && sameBits(biasRange, other.biasRange) && sameBits(maxRect, other.maxRect)
               && sameBits(attackCoeff, other.attackCoeff) && sameBits(releaseCoeff, other.releaseCoeff)
               && sagFilter.hasCoefficientsOf(other.sagFilter);
    }

private:
    void setDetectorCoeffs(float fs)
    {
        const float a = std::exp(-1.0f / (fs * 10.0f * 0.001f));
        attackCoeff = 1.0f - a;
        releaseCoeff = 1.0f - a;
    }

    // Rectifier (in single precision, capped at maxRect), instantaneous peak hold with exponential
    // release, then the smoother.
    template <class V>
    BASALT_INLINE void detect(V x, V& env, V& smooth) const
    {
        using Lanes::splat;
        const V rect = Lanes::floatCapped(Lanes::absOf(splat<V>(static_cast<double>(sag)) * x), maxRect);
        const V released = env - splat<V>(static_cast<double>(releaseCoeff)) * env;
        // std::max(rect, released). Most of the time the hold is releasing (the rectified input
        // stays below it), and then the new state does not depend on this sample's input at all. A
        // predicted branch lets the processor go on with the released value while the comparison
        // waits for the input, instead of waiting for the input on every sample; the result is the
        // same either way.
        if (Lanes::allOf(Lanes::less(rect, released)))
            env = Lanes::keepBranch(released);
        else
            env = Lanes::maxOf(rect, released);
        smooth = (env - smooth) * splat<V>(static_cast<double>(attackCoeff)) + smooth;
    }

    // The two grids in opposite phase on the common bias, and the difference of their plates.
    template <class V>
    BASALT_INLINE V pair(V x, V v) const
    {
        using Lanes::splat;
        const float common = bias * biasRange + biasOffset;
        V gridA = (x + v) + splat<V>(static_cast<double>(fixedBias));
        V gridB = (v - x) + splat<V>(static_cast<double>(fixedBias));
        // With the bias at its centre the common bias is zero. Adding zero changes nothing but the
        // sign of a zero grid voltage, which the table position (offset + grid, offset non-zero or
        // both zeros positive) does not see, so the addition is left out then.
        if (common != 0.0f)
        {
            gridA = gridA + splat<V>(static_cast<double>(common));
            gridB = gridB + splat<V>(static_cast<double>(common));
        }
        return lookup(gridA) - lookup(gridB);
    }
};
