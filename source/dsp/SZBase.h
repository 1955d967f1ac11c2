#pragma once

#include "dsp/ModuleBase.h"

// Turns analog prototypes into digital filters at run time.
//
// A filter is designed as H(s) = num(s) / den(s), each polynomial given by its coefficients indexed
// by the power of s (element j multiplies s^j): the coefficients are circuit values. The bilinear
// transform s = K (1 - z^-1) / (1 + z^-1), K = 2 fs, without prewarping, maps a polynomial of
// degree N, multiplied through by (1 + z^-1)^N, onto a polynomial in z^-1; s_to_z gives its
// coefficients one at a time. A concrete section implements setCoeffs() with its own order.
class SZBase : public ModuleBase
{
public:
    SZBase() = default;
    ~SZBase() override = default;

    virtual void preCalc() = 0;
    virtual void setCoeffs(double* den, double* num) = 0;

    // Coefficient of z^-n of the bilinear image of the polynomial of degree `order` held in
    // coeffs[0..order]:
    //     d_n = sum_j (K^j c_j) T(j, n),
    //     T(j, n) = sum_k (-1)^k C(j, k) C(N - j, n - k),  k = max(0, n - N + j) .. min(j, n)
    // (the expansion of (1 - z^-1)^j (1 + z^-1)^(N - j)). 0 for a negative order.
    double s_to_z(double* coeffs, int order, int n, double rate);

    // k! in double, recursively; called with 0 <= k <= order only.
    double f(int k);
};
