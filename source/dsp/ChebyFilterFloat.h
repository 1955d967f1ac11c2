#pragma once

// Sixth-order single-precision lowpass for resampling impulse responses.
//
// The coefficients come from a fixed bank of sixteen Butterworth sets (data/ChebySets), picked by
// the sample rate and a type that selects the cutoff: 1 = 10 kHz, 2 = 15 kHz, anything else
// 20 kHz. All zeros sit at z = -1, so the numerator is symmetric and the recursion needs only
// b0..b3 (ten multiplies per sample). Mono, one sample per call; there is no reset: a fresh
// object is used for every pass over a response.
class ChebyFilterFloat
{
public:
    ChebyFilterFloat() = default;

    void setSampleRate(float rate) { sampleRate = rate; }

    // t in 0..1: v = 2t + 1, rounded half up; 0 gives 1 (10 kHz), 0.5 gives 2 (15 kHz), 1 gives 3.
    void setTipe(float t);

    // Loads the set for the current rate and type. The histories are left as they are.
    void calc();

    // Filters one sample in place. Evaluation order and the ±1e-20 flush are part of the
    // behaviour: the results are compared bit for bit across builds.
    inline void process(float& x)
    {
        float acc = numCoeffs[0] * (x + xHist[5]);
        acc = numCoeffs[1] * (xHist[0] + xHist[4]) + acc;
        acc = numCoeffs[2] * (xHist[1] + xHist[3]) + acc;
        acc = numCoeffs[3] * xHist[2] + acc;
        for (int k = 0; k < 6; ++k)
            acc = fbCoeffs[k] * yHist[k] + acc;

        // Results below about 4e-28 in magnitude vanish here instead of decaying into denormals.
        acc = acc + 1e-20f;
        acc = acc + -1e-20f;

        for (int k = 5; k > 0; --k)
        {
            xHist[k] = xHist[k - 1];
            yHist[k] = yHist[k - 1];
        }
        xHist[0] = x;
        yHist[0] = acc;
        x = acc;
    }

    // Index (0 = W1 ... 15 = W16) of the set that calc() loads for a rate and type.
    static int selectSet(float rate, int tipe);

    float sampleRate = 44100.0f; // Hz
    int tipe = 0;
    float numCoeffs[7] = {};     // b0..b6
    float fbCoeffs[6] = {};      // c1..c6 = -a1..-a6
    float xHist[6] = {};         // x[n-1] .. x[n-6]
    float yHist[6] = {};         // y[n-1] .. y[n-6]
};
