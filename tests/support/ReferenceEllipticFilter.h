#pragma once

// The oversampling filters' 14th-order elliptic section as first written out: histories shifted
// sample by sample, the symmetric numerator folded, the denormal flush. The ring-buffer filter of
// OversamplingBase2 must give exactly these doubles; the benchmarks time both.
namespace BasaltTest
{
struct ReferenceEllipticFilter
{
    double X[15] = {}, Y[15] = {};

    // b: 8 numerator coefficients (the symmetric half), a: 15 denominator coefficients.
    double run(const double* b, const double* a, double x)
    {
        double acc = b[0] * (x + X[14]);
        for (int m = 1; m <= 6; ++m)
            acc = b[m] * (X[m] + X[14 - m]) + acc;
        acc = b[7] * X[7] + acc;
        for (int m = 1; m <= 14; ++m)
            acc = acc - a[m] * Y[m];
        acc = (acc + 1e-20) + (-1e-20);
        for (int m = 14; m >= 2; --m)
        {
            X[m] = X[m - 1];
            Y[m] = Y[m - 1];
        }
        X[1] = x;
        Y[1] = acc;
        return acc;
    }
};
} // namespace BasaltTest
