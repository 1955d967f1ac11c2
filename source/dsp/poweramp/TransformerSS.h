#pragma once

#include "data/TransformerTables.h"
#include "dsp/DspBase.h"
#include "dsp/StereoLanes.h"

#include <cmath>
#include <memory>

// The output transformer between the push-pull tubes and the speaker: a core that saturates,
// driven by the tubes' plate-voltage difference u (volts), whose secondary voltage follows the rate
// of change of the core flux.
//
// Core equation:  M * dPhi/dt + h(Phi) = (20/3) * u,  M = 2.004166666666667, with the
// Froehlich-Kennelly magnetising law h(Phi) = (125/pi) * Phi / (1 - |Phi| / 1.30925785104798).
// One backward-Euler step at the processing rate r reads
//     M * r * Phi + h(Phi) = M * r * Phi_prev + (20/3) * u,
// whose left side is inverted offline: the flux tables (one per supported rate) give Phi for the
// right side t, sampled evenly over [-range, +range]. The output is the scaled flux derivative
// 0.13 * r * (Phi - Phi_prev) * outGain * zsZp.
//
// In the linear region this is a first-order high-pass at (125/pi) / (2 pi M) = 3.16 Hz; at low
// frequencies and high drive the flux runs into saturation and the output collapses.
//
// Runs at the oversampled rate of the stage chain: sampleRate is the host rate, the oversampling
// index selects the processing rate and with it the table.
class TransformerSS : public DspBase
{
public:
    TransformerSS();
    ~TransformerSS() override;

    void resetBuffer() override
    {
        fluxL = 0.0;
        fluxR = 0.0;
    }

    // Chooses the table for the processing rate (host rate times the effective oversampling factor):
    // its own, or for a rate without one the table of the nearest rate. Sets the gains for the
    // table's rate. Does nothing while the processing rate is unchanged.
    void calc() override;

    void setOversampling(int index) { oversampling = index; }
    void setZsZp(double ratio) { zsZp = ratio; }

    // One mono sample in place.
    void process(double& x)
    {
        x = step(x, fluxL);
        x = (outGain * zsZp) * x;
    }

    // One stereo pair in place: left with fluxL, right with fluxR.
    void process(double& l, double& r)
    {
        l = step(l, fluxL);
        r = step(r, fluxR);
        const double gain = outGain * zsZp;
        l = gain * l;
        r = gain * r;
    }

    // Steps 1 to 6 of one sample, the backward-Euler flux update and the unscaled output, for one
    // channel (double) or both (StereoLanes), with the previous flux given by the caller. With
    // doubled, the sample is 2 x (the stage chain's two equal push-pull pairs summed): the factor 2
    // is exact, so it moves into the gains that multiply the sample and the sum x + x is not
    // needed.
    template <class V, bool doubled = false>
    BASALT_INLINE V step(V x, V& fluxPrev) const
    {
        using Lanes::splat;
        const double scale = doubled ? 2.0 : 1.0;
        V t;
        if (inGain != 1.0)
        {
            const V u = splat<V>(scale * inGain) * x;
            t = splat<V>(driveGain2) * u + (splat<V>(fluxGain) * fluxPrev + splat<V>(driveGain1) * u);
        }
        else
        {
            // An input gain of 1 leaves the drive as it is (1 * x is x).
            t = splat<V>(scale * driveGain2) * x + (splat<V>(fluxGain) * fluxPrev + splat<V>(scale * driveGain1) * x);
        }

        // Table position ((t / 2) / range + 1/2) * last. Halving is exact, so t / (2 range) is the
        // same quotient with one operation less.
        const double last = static_cast<double>(tableSize - 1);
        const V pos = (t / splat<V>(range + range) + splat<V>(0.5)) * splat<V>(last);

        // Strictly between two entries (almost always): the lower one is the truncation and the
        // weight of the upper one is the fractional part. Anything else (an entry exactly, beyond
        // the table, not a number) takes the scalar path.
        V flux;
        bool between = false;
        if (Lanes::allOf(Lanes::both(Lanes::greaterEqual(pos, splat<V>(0.0)), Lanes::less(pos, splat<V>(last)))))
        {
            const auto lo = Lanes::truncated(pos);
            const auto w = Lanes::weights(pos, lo); // 1 - w and w
            if (Lanes::allOf(Lanes::notEqual(w.upper, splat<V>(0.0))))
            {
                const auto e = Lanes::entries(curTable, lo);
                flux = e.at * w.lower + e.next * w.upper;
                between = true;
            }
        }
        if (!between)
            flux = Lanes::perLane(pos, [this](double p, int) { return fluxAt(p); });

        const V y = splat<V>(outCurGain) * flux + splat<V>(outPrevGain) * fluxPrev;
        fluxPrev = flux;
        return y;
    }

    double inGain = 1.0;               // drive gain
    double outGain = 2.31739506256;    // output gain
    double zsZp = 1.0;                 // secondary-to-primary impedance ratio
    double fluxGain = 0.0;             // weight of the previous flux in the table argument, M * r
                                       // (r: the rate of the table in use)
    double driveGain1 = 0.0;           // the two halves of the drive weight 20/3
    double driveGain2 = 0.0;
    double outCurGain = 0.0;           // 0.13 * r: weight of the new flux in the output
    double outPrevGain = 0.0;          // -0.13 * r: weight of the previous flux
    double fluxL = 0.0;                // previous flux, left or mono
    double fluxR = 0.0;                // previous flux, right
    const double* curTable = nullptr;  // one of tables, the 44100 Hz copy until calc() picks another
    int tableSize = transformerTableSize;
    std::unique_ptr<double[]> tables[transformerTableCount]; // own copies, order of transformerTables
    double range = 132863.0;           // table argument at the last entry; the first is at -range
    int oversampling = 0;              // oversampling index 0..3
    float processRate = -1.0f;         // Hz, the processing rate calc() last set up for

private:
    // The flux at table position pos: linear interpolation between the entries floor(pos) and
    // ceil(pos), with the position clamped to the table. The first test is written so that a NaN
    // drive also lands on an end entry instead of indexing outside the table.
    BASALT_COLD double fluxAt(double pos) const
    {
        const double last = static_cast<double>(tableSize - 1);
        if (!(pos >= 0.0))
            pos = 0.0;
        else if (pos >= last)
            pos = last;

        // pos >= 0: truncation is the floor, and the ceiling is one more unless pos is an entry,
        // so the weight (pos - lo) / (hi - lo) is pos - lo itself.
        const int lo = static_cast<int>(pos);
        const double w = pos - static_cast<double>(lo);
        if (w == 0.0)
            return curTable[lo];
        return curTable[lo] * (1.0 - w) + curTable[lo + 1] * w;
    }
};
