#include "dsp/poweramp/TransformerSS.h"

#include "dsp/poweramp/EffectiveOversampling.h"

#include <algorithm>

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

    // A rate without a table of its own keeps the table in use: the model stays stable, with the
    // saturation of the table's rate.
    const int key = static_cast<int>(rate / 1000.0f);
    for (int k = 0; k < transformerTableCount; ++k)
    {
        if (transformerTables[k].key == key)
        {
            curTable = tables[k].get();
            range = transformerTables[k].range;
            tableSize = transformerTableSize;
            break;
        }
    }

    const double T = 1.0 / static_cast<double>(rate); // s
    fluxGain = 2.004166666666667 / T;
    driveGain1 = 3.3333333333333335;
    driveGain2 = 3.3333333333333335;
    outPrevGain = -0.13 / T;
    outCurGain = -outPrevGain;
    processRate = rate;
}
