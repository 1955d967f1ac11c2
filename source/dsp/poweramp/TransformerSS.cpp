#include "dsp/poweramp/TransformerSS.h"

#include "dsp/poweramp/EffectiveOversampling.h"

#include <algorithm>
#include <cmath>

TransformerSS::TransformerSS()
{
    for (int k = 0; k < transformerTableCount; ++k)
    {
        tables[k] = std::make_unique<double[]>(transformerTableSize);
        std::copy_n(transformerTables[k].data, transformerTableSize, tables[k].get());
    }
    curTable = tables[0].get();
    range = transformerTables[0].range;
}

TransformerSS::~TransformerSS() = default;

void TransformerSS::calc()
{
    const float rate = sampleRate * static_cast<float>(effectiveOversamplingFactor(oversampling, sampleRate));
    if (rate == processRate)
        return;

    // The table of the nearest nominal rate: for the eight supported rates (and anything whose key,
    // rate / 1000 truncated, is theirs) that is their own table.
    int chosen = 0;
    for (int k = 1; k < transformerTableCount; ++k)
        if (std::abs(static_cast<double>(transformerTables[k].nominalRate) - rate)
            < std::abs(static_cast<double>(transformerTables[chosen].nominalRate) - rate))
            chosen = k;
    curTable = tables[chosen].get();
    range = transformerTables[chosen].range;
    tableSize = transformerTableSize;

    // A table solves the flux step M * fs * Phi + h(Phi) = t for its own rate fs only, so the gains
    // are made for that rate too. With the gains of another rate r the step would read
    // Phi = (r / fs) * Phi_prev + ... : for r above fs + K / M (about 20 Hz above) the flux runs off
    // into saturation and the output falls silent, for r below fs the core leaks and the transformer
    // turns into a high-pass at about (fs - r) / (2 pi). A rate without a table of its own (22050 or
    // 32000 Hz at some factors) thus runs the model of the nearest table's rate: the same passband
    // gain, with the 3.16 Hz corner and the saturation knee moved by the ratio of the rates.
    const double T = 1.0 / static_cast<double>(transformerTables[chosen].nominalRate); // s
    fluxGain = 2.004166666666667 / T;
    driveGain1 = 3.3333333333333335;
    driveGain2 = 3.3333333333333335;
    outPrevGain = -0.13 / T;
    outCurGain = -outPrevGain;
    processRate = rate;
}
