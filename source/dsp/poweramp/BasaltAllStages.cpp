#include "dsp/poweramp/BasaltAllStages.h"

BasaltAllStages::BasaltAllStages()
{
    configurePair(tubesA);
    configurePair(tubesB);
    transformer.setZsZp(transformerZsZp);
    reset();
}

void BasaltAllStages::configurePair(TubePP1SagBias& pair)
{
    pair.setFixedBias(powerTubeFixedBias);
    pair.setBiasRange(powerTubeBiasRange);
    pair.setMaxRect(powerTubeMaxRect);
    pair.setBias(powerTubeBias);
    pair.setSag(powerTubeSag);
}

void BasaltAllStages::setSampleRate(float fs)
{
    sampleRate = fs;
    hpIn.setSampleRate(fs);
    piReader.setSampleRate(fs);
    piLowpass.setSampleRate(fs);
    piHighpass.setSampleRate(fs);
    tubesA.setSampleRate(fs);
    tubesB.setSampleRate(fs);
    lowpassA.setSampleRate(fs);
    lowpassB.setSampleRate(fs);
    transformer.setSampleRate(fs);
    feedback.setSampleRate(fs);
    dcBlock.setSampleRate(fs);
    setOversamplingSampleRate(fs);
}

void BasaltAllStages::resetBuffer()
{
    feedbackL = 0.0;
    feedbackR = 0.0;
    hpIn.resetBuffer();
    piLowpass.resetBuffer();
    piHighpass.resetBuffer();
    tubesA.resetBuffer();
    tubesB.resetBuffer();
    lowpassA.resetBuffer();
    lowpassB.resetBuffer();
    transformer.resetBuffer();
    feedback.resetBuffer();
    dcBlock.resetBuffer();
    resetOversamplingBuffer();
}

void BasaltAllStages::resetCoeffs()
{
    // The tube reader has no coefficients and the transformer keeps its gains (it recalculates
    // only when its processing rate changes).
    hpIn.resetCoeffs();
    piHighpass.resetCoeffs();
    piLowpass.resetCoeffs();
    tubesA.resetCoeffs();
    tubesB.resetCoeffs();
    lowpassA.resetCoeffs();
    lowpassB.resetCoeffs();
    feedback.resetCoeffs();
    dcBlock.resetCoeffs();
    resetOversamplingCoeffs();
}

void BasaltAllStages::calc()
{
    hpIn.setFrequency(couplingHz);
    piLowpass.setFrequency(bandwidthHz);
    piHighpass.setFrequency(couplingHz);
    lowpassA.setFrequency(bandwidthHz);
    lowpassB.setFrequency(bandwidthHz);
    dcBlock.setFrequency(dcBlockHz);

    hpIn.calc();
    piReader.calc();
    piLowpass.calc();
    piHighpass.calc();
    tubesA.calc();
    tubesB.calc();
    lowpassA.calc();
    lowpassB.calc();
    transformer.calc();
    feedback.calc();
    dcBlock.calc();
}

void BasaltAllStages::recalcOversamplingCoeffs()
{
    calcOversampling();

    // The linear filters run at the oversampled rate directly.
    const float rate = oversampledRate;
    hpIn.setSampleRate(rate);
    piLowpass.setSampleRate(rate);
    piHighpass.setSampleRate(rate);
    lowpassA.setSampleRate(rate);
    lowpassB.setSampleRate(rate);
    feedback.setSampleRate(rate);
    dcBlock.setSampleRate(rate);

    // The tube and transformer stages keep the host rate and derive the processing rate from the
    // index themselves.
    const int index = numOfOversampling;
    piReader.setOversampling(index);
    tubesA.setOversampling(index);
    tubesB.setOversampling(index);
    transformer.setOversampling(index);

    OversamplingBase2::recalcOversamplingCoeffs();

    resetBuffer();
    calc();
}

void BasaltAllStages::process(float* samples, int count)
{
    if (currentOversampling < 0 || currentOversampling > 3)
        return;

    const int n = 1 << currentOversampling;
    const double gain = static_cast<double>(n);
    for (int i = 0; i < count; ++i)
    {
        double x = static_cast<double>(samples[i]) * gain;
        processDsp(x);
        samples[i] = static_cast<float>(x);
        for (int k = 1; k < n; ++k)
        {
            double zero = 0.0;
            processDsp(zero);
        }
    }
}

void BasaltAllStages::process(float* left, float* right, int count)
{
    if (currentOversampling < 0 || currentOversampling > 3)
        return;

    const int n = 1 << currentOversampling;
    const double gain = static_cast<double>(n);
    for (int i = 0; i < count; ++i)
    {
        double l = static_cast<double>(left[i]) * gain;
        double r = static_cast<double>(right[i]) * gain;
        processDsp(l, r);
        left[i] = static_cast<float>(l);
        right[i] = static_cast<float>(r);
        for (int k = 1; k < n; ++k)
        {
            double zl = 0.0, zr = 0.0;
            processDsp(zl, zr);
        }
    }
}
