#pragma once

#include "data/TubeTables.h"
#include "dsp/FxModuleBase.h"
#include "dsp/OnePole.h"
#include "dsp/OversamplingBase2.h"
#include "dsp/poweramp/BasaltFeedbackStage.h"
#include "dsp/poweramp/TransformerSS.h"
#include "dsp/poweramp/Tube1TableReader.h"
#include "dsp/poweramp/TubePP1SagBias.h"

// The tube power stage as one effect, run per sample at the oversampled rate inside the
// oversampling filters:
//
//   input coupling (7.23 Hz high-pass) -> minus the feedback -> phase-inverter triode curve
//   -> 16 kHz lowpass -> coupling to the output grids (7.23 Hz high-pass)
//   -> two identical push-pull pairs in parallel, each followed by a 16 kHz lowpass, summed
//   -> output transformer -> (feedback network, subtracted one oversampled sample later)
//   -> 10 Hz DC blocker
//
// Sample values are volts at the phase inverter's grid. The phase inverter and the push-pull pair
// both invert, so the whole path is non-inverting and the feedback is negative.
//
// Oversampling: each host sample is multiplied by N (1, 2, 4, 8) and followed by N - 1 zeros; all
// N samples pass the interpolation filter, the stages and the anti-alias filter, and the first
// result is the host output (decimation). The gain N makes up for the inserted zeros.
//
// Silent until the owner has installed the tube tables, set the host rate and called
// recalcOversamplingCoeffs(). Not thread-safe: the owner keeps rebuilds, resets and the settling
// run (dummyProcess) apart from process().
class BasaltAllStages : public FxModuleBase, public OversamplingBase2
{
public:
    BasaltAllStages();
    ~BasaltAllStages() override = default;

    void setPhaseInverterTubeStageMeta(float minIn, float maxIn, int size) { piReader.setMeta(minIn, maxIn, size); }
    void setPhaseInverterTubeStageTable(const float* table) { piReader.setTable(table); }
    void setPowerTubeStage1Meta(float minIn, float maxIn, int size) { tubesA.setMeta(minIn, maxIn, size); }
    void setPowerTubeStage1Table(const float* table) { tubesA.setTable(table); }
    void setPowerTubeStage2Meta(float minIn, float maxIn, int size) { tubesB.setMeta(minIn, maxIn, size); }
    void setPowerTubeStage2Table(const float* table) { tubesB.setTable(table); }

    // Installs the two curves in the layout of the built-in tables (tubeTableSize entries over
    // their grid ranges): the phase inverter reads the first, both push-pull pairs read the one
    // output-tube curve. The arrays must outlive the chain.
    void installTubeTables(const float* phaseInverter, const float* powerTube)
    {
        setPhaseInverterTubeStageMeta(tablePhaseInverterMinIn, tablePhaseInverterMaxIn, tubeTableSize);
        setPhaseInverterTubeStageTable(phaseInverter);
        setPowerTubeStage1Meta(tablePowerTubeMinIn, tablePowerTubeMaxIn, tubeTableSize);
        setPowerTubeStage1Table(powerTube);
        setPowerTubeStage2Meta(tablePowerTubeMinIn, tablePowerTubeMaxIn, tubeTableSize);
        setPowerTubeStage2Table(powerTube);
    }

    // Host rate, to every member and to the oversampling; recalcOversamplingCoeffs() must follow.
    void setSampleRate(float fs) override;
    void resetBuffer() override;
    // Clears the members' coefficients: the chain is silent until calc().
    void resetCoeffs() override;
    // Sets the fixed corners and recalculates every member for its current rate.
    void calc() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;

    // Applies the requested oversampling: limits the index for the host rate, gives every member
    // its processing rate, loads the filter set, clears all history and recalculates.
    void recalcOversamplingCoeffs() override;

    // One host-rate stereo frame, on doubles, exactly as the stereo block processes a frame. Used
    // on silence to let the chain settle after a rebuild.
    void dummyProcess(double& l, double& r)
    {
        if (currentOversampling < 0 || currentOversampling > 3)
            return;
        const int n = 1 << currentOversampling;
        l *= static_cast<double>(n);
        r *= static_cast<double>(n);
        processDsp(l, r);
        for (int k = 1; k < n; ++k)
        {
            double zl = 0.0, zr = 0.0;
            processDsp(zl, zr);
        }
    }

    // One oversampled sample, mono.
    void processDsp(double& x)
    {
        preProcessFilter(x);
        hpIn.processHP(x);
        x = x - feedbackL;
        piReader.processTube(x);
        piLowpass.process(x);
        piHighpass.processHP(x);
        double c = x;
        tubesA.process(x);
        tubesB.process(c);
        lowpassA.process(x);
        lowpassB.process(c);
        x = c + x;
        transformer.process(x);
        feedbackL = x;
        feedback.process(feedbackL); // filtered, it waits for the next oversampled sample
        dcBlock.processHP(x);
        postProcessFilter(x);
    }

    // One oversampled sample, stereo: every step on both channels before the next step.
    void processDsp(double& l, double& r)
    {
        preProcessFilter(l, r);
        hpIn.processHP(l, r);
        l = l - feedbackL;
        r = r - feedbackR;
        piReader.process(l, r);
        piLowpass.process(l, r);
        piHighpass.processHP(l, r);
        double cl = l, cr = r;
        tubesA.process(l, r);
        tubesB.process(cl, cr);
        lowpassA.process(l, r);
        lowpassB.process(cl, cr);
        l = cl + l;
        r = cr + r;
        transformer.process(l, r);
        feedbackL = l;
        feedbackR = r;
        feedback.process(feedbackL, feedbackR);
        dcBlock.processHP(l, r);
        postProcessFilter(l, r);
    }

    // Fixed settings of the stages. 7.23 Hz is kept as the single-precision value.
    static constexpr float couplingHz = 7.23f;
    static constexpr float bandwidthHz = 16000.0f;
    static constexpr float dcBlockHz = 10.0f;
    static constexpr float powerTubeFixedBias = -50.0f; // V, quiescent grid of the output tubes
    static constexpr float powerTubeBiasRange = 10.0f;  // V
    static constexpr float powerTubeMaxRect = 4.0f;     // V, largest sag shift
    static constexpr float powerTubeBias = 0.5f;        // centre: no adjustable shift
    static constexpr float powerTubeSag = 0.25f;
    static constexpr double transformerZsZp = static_cast<double>(0.002f);

    OnePole hpIn;                // input coupling, high-pass
    Tube1TableReader piReader;   // phase-inverter triode
    OnePole piLowpass;           // phase-inverter bandwidth
    OnePole piHighpass;          // coupling to the output grids, high-pass
    TubePP1SagBias tubesA;       // first push-pull pair
    TubePP1SagBias tubesB;       // second push-pull pair, same settings and table
    OnePole lowpassA;            // bandwidth after pair A
    OnePole lowpassB;            // bandwidth after pair B
    TransformerSS transformer;   // output transformer
    BasaltFeedbackStage feedback; // negative-feedback network
    OnePole dcBlock;             // output DC blocker, high-pass
    double feedbackL = 0.0;      // filtered transformer output of the previous oversampled sample
    double feedbackR = 0.0;

private:
    void configurePair(TubePP1SagBias& pair);
};
