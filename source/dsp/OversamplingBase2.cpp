/*
 * Holds the three elliptic coefficient sets and turns a requested oversampling index into a loaded
 * filter. calcOversampling() runs first: it limits the index by the host rate and sets
 * oversampledRate. recalcOversamplingCoeffs() then copies the matching set into aCoeffs and
 * bCoeffs in delay order, marks the filters active for any index but 0, and clears the four
 * histories. Both read numOfOversampling, which calcOversampling() overwrites with the limited
 * index.
 */
#include "dsp/OversamplingBase2.h"

#include <cmath>

// 14th-order elliptic lowpasses at 2x, 4x and 8x the host rate. Entry k is the coefficient of
// z^-(14 - k). Passband up to 0.85 of the host's Nyquist frequency, -3 dB near 0.909 of it, and
// at least 89 dB of rejection from just below (2x, 4x) or just above (8x) the host's Nyquist
// frequency.
const double OversamplingBase2::AHalfBand[numCoeffs] = {
    0.01224324872765361,  -0.11415132552863701, 0.5657188700588368, -1.915983578719957,
    4.942072900907159,    -10.109781367028354,  17.09021028805063,  -23.85694698324243,
    28.32373566233029,    -27.742059171359163,  23.268983350791885, -15.368514642542806,
    8.637634353359518,    -3.1840752213550263,  1.0,
};

// The numerator mirrors around entry 7 up to rounding, so filter() reads only b[0..7].
const double OversamplingBase2::BHalfBand[numCoeffs] = {
    0.0028462845327064832, 0.010886888726810586, 0.032846026240290274, 0.07005326193424206,
    0.12429612759295457,   0.18209711240133664,  0.22858661889107285,  0.24586174381077103,
    0.22858661889107285,   0.18209711240133666,  0.12429612759295457,  0.07005326193424206,
    0.03284602624029028,   0.010886888726810586, 0.0028462845327064832,
};

const double OversamplingBase2::AQuarterBand[numCoeffs] = {
    0.11140404052839488, -1.5594949753264877, 10.371309926711554, -43.421073740106515,
    127.84371802259118,  -280.0511622546579,  470.82046995089826, -617.4018375018146,
    634.9992887824305,   -510.2008881204604,  315.60553821166127, -145.98118315416983,
    47.82777499025539,   -9.963639453133228,  1.0,
};

const double OversamplingBase2::BQuarterBand[numCoeffs] = {
    0.00021791096865603215, -0.001130377698249129,  0.0033124945663717486, -0.006495390037302026,
    0.009661145993927192,   -0.01152352858202674,   0.012106236912391963,  -0.012072258839873609,
    0.012106236912391972,   -0.011523528582026734,  0.009661145993927195,  -0.006495390037302025,
    0.003312494566371748,   -0.0011303776982491286, 0.00021791096865603215,
};

const double OversamplingBase2::AEighthBand[numCoeffs] = {
    0.3351964495031028, -4.885552597652736,  33.24480021917602,  -139.99272241543122,
    407.5717985779166,  -867.8970934340031,  1394.0895280822358, -1716.110051959284,
    1626.9986157920805, -1182.3550704286988, 648.3978577914551,  -260.2351045712937,
    72.27151281998046,  -12.433714309750538, 1.0,
};

const double OversamplingBase2::BEighthBand[numCoeffs] = {
    2.7041144637563127e-05, -0.0002635611695505562, 0.0012305886506587113, -0.003662500729112032,
    0.007826542436558538,   -0.012859889323169725,  0.016999600346556773,  -0.01859562647954075,
    0.01699960034655677,    -0.012859889323169725,  0.007826542436558536,  -0.003662500729112032,
    0.0012305886506587113,  -0.00026356116955055626, 2.7041144637563127e-05,
};

void OversamplingBase2::calcOversampling()
{
    int index = numOfOversampling;
    // Caps the request by host rate. For example, 96000 Hz with 3 requested gives 2 (4x). A rate
    // below lowestOneToOneRate asking for 0 is raised to 1, so 22050 Hz runs at 44100 Hz. A
    // request already under its cap stays.
    if (baseRate >= 68100.0f && baseRate < 136200.0f && index > 2)
        index = 2;
    else if (baseRate >= 136200.0f && baseRate < 272400.0f && index > 1)
        index = 1;
    else if (baseRate >= 272400.0f && index > 0)
        index = 0;
    else if (baseRate < lowestOneToOneRate && index < 1)
        index = 1;
    numOfOversampling = index;

    // At index 2 the factor is 4, so 96000 Hz becomes 384000 Hz.
    oversampledRate = static_cast<float>(static_cast<int>(std::pow(2.0, index))) * baseRate;
}

void OversamplingBase2::recalcOversamplingCoeffs()
{
    // This is the index calcOversampling() left, so that call comes first.
    const int index = numOfOversampling;
    const double* A = nullptr;
    const double* B = nullptr;
    switch (index)
    {
        case 1: A = AHalfBand; B = BHalfBand; break;
        case 2: A = AQuarterBand; B = BQuarterBand; break;
        case 3: A = AEighthBand; B = BEighthBand; break;
        // Index 0 leaves both pointers null, so every coefficient below becomes 0. The filters are
        // skipped then anyway.
        default: break;
    }

    // The tables list the highest delay first; the filter wants a[m], b[m] for z^-m.
    for (int m = 0; m < numCoeffs; ++m)
    {
        // At m = 0 this reads entry 14, so aCoeffs[0] is the table's trailing 1.0.
        aCoeffs[m] = A != nullptr ? A[order - m] : 0.0;
        bCoeffs[m] = B != nullptr ? B[order - m] : 0.0;
    }

    currentOversampling = index;
    oversamplingActive = index != 0;
    // The histories hold past values from the previous set's filter. Clearing them starts the new
    // recursion from silence.
    resetOversamplingBuffer();
}
