/*
 * Chooses and loads the lowpass's coefficients: setTipe rounds the normalised type, selectSet maps
 * rate and type through a band table to a zero-based set index, and calc copies that set.
 */
#include "dsp/ChebyFilterFloat.h"

#include "data/ChebySets.h"

#include <cmath>

void ChebyFilterFloat::setTipe(float t)
{
    const float v = 2.0f * t + 1.0f;
    const float whole = std::floor(v);
    tipe = static_cast<int>(whole);
    // Rounds half up: t = 0.25 gives v = 1.5, so tipe becomes 2.
    if (v - whole >= 0.5f)
        ++tipe;
}

int ChebyFilterFloat::selectSet(float rate, int tipe)
{
    // Columns: type 1 (10 kHz), type 2 (15 kHz), any other type (20 kHz). Set numbers from 1.
    struct Band
    {
        float lowerBound; // Hz, inclusive; the band ends where the next one starts
        int sets[3];
    };
    static constexpr Band bands[] = {
        {0.0f, {3, 3, 3}},
        {23025.0f, {6, 6, 6}},
        {34050.0f, {1, 2, 3}},
        {46000.0f, {4, 5, 6}},
        {68000.0f, {7, 8, 1}},
        {92000.0f, {9, 10, 4}},
        {136000.0f, {11, 12, 7}},
        {184200.0f, {13, 14, 9}},
        {272400.0f, {15, 16, 13}},
    };

    int band = 0;
    // Keeps the last band whose lower bound the rate reaches, so 48000 Hz lands in the 46000 band
    // and gives set 6 (index 5) for type 3.
    for (int i = 1; i < static_cast<int>(sizeof(bands) / sizeof(bands[0])); ++i)
        if (rate >= bands[i].lowerBound)
            band = i;

    const int column = tipe == 1 ? 0 : (tipe == 2 ? 1 : 2);
    return bands[band].sets[column] - 1;
}

void ChebyFilterFloat::calc()
{
    const auto& set = BasaltData::chebySets[selectSet(sampleRate, tipe)];
    for (int k = 0; k < 7; ++k)
        numCoeffs[k] = set.b[k];
    for (int k = 0; k < 6; ++k)
        fbCoeffs[k] = set.c[k];
}
