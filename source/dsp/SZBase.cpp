#include "dsp/SZBase.h"

#include <algorithm>
#include <cmath>

double SZBase::s_to_z(double* coeffs, int order, int n, double rate)
{
    if (order < 0)
        return 0.0;

    const int N = order;
    const double K = 2.0 * rate;
    double sum = 0.0;

    for (int j = 0; j <= N; ++j)
    {
        // T(j, n): the z^-n coefficient of (1 - z^-1)^j (1 + z^-1)^(N - j), each binomial product
        // written as one quotient of factorials.
        double t = 0.0;
        for (int k = std::max(0, n - N + j); k <= std::min(j, n); ++k)
        {
            double term = f(j) * f(N - j) / (f(k) * f(j - k) * f(n - k) * f(N - j - n + k));
            if ((k & 1) != 0)
                term = -term;
            t += term;
        }
        sum += (std::pow(K, static_cast<double>(j)) * coeffs[j]) * t;
    }

    return sum;
}

double SZBase::f(int k)
{
    return k <= 0 ? 1.0 : static_cast<double>(k) * f(k - 1);
}
