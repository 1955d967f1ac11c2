#pragma once

#include "data/TransformerTables.h"
#include "dsp/DspBase.h"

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
    // Steps 1 to 6 of one sample: the backward-Euler flux update and the unscaled output.
    double step(double x, double& fluxPrev) const
    {
        const double u = inGain * x;
        const double t = driveGain2 * u + (fluxGain * fluxPrev + driveGain1 * u);

        // Table position of t; beyond the table the core is fully saturated. The first test is
        // written so that a NaN drive also lands on an end entry instead of indexing outside the
        // table.
        const double last = static_cast<double>(tableSize - 1);
        double pos = ((t * 0.5) / range + 0.5) * last;
        if (!(pos >= 0.0))
            pos = 0.0;
        else if (pos >= last)
            pos = last;

        const int lo = static_cast<int>(std::floor(pos));
        const int hi = static_cast<int>(std::ceil(pos));
        double flux = curTable[lo];
        if (hi != lo)
        {
            const double w = (pos - lo) / (hi - lo);
            flux = curTable[lo] * (1.0 - w) + curTable[hi] * w;
        }

        const double y = outCurGain * flux + outPrevGain * fluxPrev;
        fluxPrev = flux;
        return y;
    }
};
