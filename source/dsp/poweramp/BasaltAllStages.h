#pragma once

#include "data/TubeTables.h"
#include "dsp/FxModuleBase.h"
#include "dsp/OnePole.h"
#include "dsp/OversamplingBase2.h"
#include "dsp/StereoLanes.h"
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
// How a block runs (the numbers are those of the stages one by one; every shortcut below gives the
// same doubles, see the tests): the state is copied into locals, the block runs in one loop per
// oversampling factor with every stage inlined, and the state is copied back. Stereo runs both
// channels in the two lanes of SSE2 registers (at 1x as a pair of doubles); a stereo block whose
// channels are bit-identical, after only such blocks since the last reset, runs one channel and
// copies it; pair B and its lowpass are left out while they are in step with pair A (they compute
// the same values); the interpolation filter's numerators skip the inserted zeros.
//
// Silent until the owner has installed the tube tables, set the host rate and called
// recalcOversamplingCoeffs(). Not thread-safe: the owner keeps rebuilds, resets and the settling
// run (dummyProcess, processSilence) apart from process().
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
    void dummyProcess(double& l, double& r);

    // frames silent stereo frames, exactly as that many dummyProcess(0, 0) calls, in blocks: the
    // settling run without the per-frame cost of moving the state in and out.
    void processSilence(int frames);

    // The per-channel values a sample carries to the next, declared once in
    // BASALT_CHAIN_SIGNAL_VALUES (BasaltAllStages.cpp is its only user): a Lane holds them for one
    // channel (V = double) or both (V = StereoLanes, DoublePair) while a block runs.
    template <class V>
    struct Lane;

    // visit(field, left, right) for every signal value: its field in Lane<V> (a member pointer)
    // and the left and right channel members it stands for. Chain is BasaltAllStages or const.
    template <class V, class Chain, class Visit>
    static void forEachSignalValue(Chain& chain, Visit&& visit);

    // The chain's complete signal state: every value of the list above, the oversampling filters'
    // histories and the mono-in-stereo flag. Saved and restored by plain copies (no allocation, no
    // locks), e.g. to go back to a settled state on the audio thread. Coefficients, tables and the
    // oversampling factor are not part of it: a state is restored into the chain it was saved
    // from, rebuilt for the same factor and rate.
    struct SignalState;

    void saveSignalState(SignalState& state) const;
    void restoreSignalState(const SignalState& state);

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

    // Mono in stereo: true while every stereo block since the last resetBuffer() had bit-identical
    // channels. The two channels' states are then identical too, so such a block runs the left
    // channel alone and copies it. The first block that differs (or a mono block, which advances
    // the left channel only) clears it until the next reset. It is part of the signal state: code
    // that writes state fields directly keeps both channels alike or clears it.
    bool channelsIdentical = true;

private:
    void configurePair(TubePP1SagBias& pair);

    // While a block runs, the members' state is copied into a Lane (and the oversampling filters'
    // rings into Histories) before and back after it, so that the per-sample loop works on locals.
    template <class V>
    struct Histories;

    // Pair B sees the same input as pair A; when it also has the same settings, curve and state
    // (as the chain sets it up), it computes the same values, so it is run only when it differs.
    bool pairsAgree() const;
    // After a block that ran pair A alone: pair B's values are pair A's.
    template <class V>
    static void copyPairAToPairB(Lane<V>& lane);

    // The oversampling filters run (and their histories move in and out of a block) only when
    // they are loaded: at 1x they are bypassed.
    bool filtersInUse() const { return oversamplingActive; }

    // Two channels run as SSE2 lanes where the filters run. Without them (1x) the chain is a
    // single chain of dependent steps that the processor already overlaps for two channels written
    // out as two doubles, and the lanes' moves between vector and integer registers for the table
    // reads cost more than they save; there the channels run as a DoublePair (measured 3 % faster
    // at 1x, 35 % slower at 8x).
    bool stereoInLanes() const { return filtersInUse(); }

    template <class V>
    void loadLane(Lane<V>& lane, Histories<V>& histories) const;
    template <class V>
    void storeLane(const Lane<V>& lane, const Histories<V>& histories);

    // count host frames, already multiplied by the factor, in place through the oversampled
    // stages; factor 1, 2, 4 or 8 (0: any other state, run sample by sample). Mono (V = double)
    // uses the left samples only and right may be null.
    template <class V, int factor, bool sharedPair>
    void runFrames(Lane<V>& lane, Histories<V>& histories, double* left, double* right, int count) const;
    // runFrames between loading and storing the state. bothChannels (mono kernel only): the left
    // channel's state is stored to the right channel's fields as well.
    template <class V>
    void runBlock(double* left, double* right, int count, bool bothChannels);
    // The float blocks of process(), through runBlock in chunks of doubles.
    template <class V>
    void processFloats(float* left, float* right, int count, bool bothChannels);
    void copyLeftStateToRight();
};

// The chain's signal values, declared once: VALUE(field, left member, right member) for a value of
// the stages, PAIR_B_VALUE(field, left member, right member, twin) for a value of pair B or its
// lowpass, whose twin is the same value of pair A. A new state variable is one line here; the
// lanes, loading and storing them, copying left to right, the saved signal state and the check that
// pair B is in step with pair A all follow from it.
#define BASALT_CHAIN_SIGNAL_VALUES(VALUE, PAIR_B_VALUE)                       \
    VALUE(hpIn, hpIn.zL, hpIn.zR)                                             \
    VALUE(piLowpass, piLowpass.zL, piLowpass.zR)                              \
    VALUE(piHighpass, piHighpass.zL, piHighpass.zR)                           \
    VALUE(lowpassA, lowpassA.zL, lowpassA.zR)                                 \
    PAIR_B_VALUE(lowpassB, lowpassB.zL, lowpassB.zR, lowpassA)                \
    VALUE(dcBlock, dcBlock.zL, dcBlock.zR)                                    \
    VALUE(envA, tubesA.envL, tubesA.envR)                                     \
    VALUE(smoothA, tubesA.smoothL, tubesA.smoothR)                            \
    VALUE(sagA, tubesA.sagFilter.sL, tubesA.sagFilter.sR)                     \
    PAIR_B_VALUE(envB, tubesB.envL, tubesB.envR, envA)                        \
    PAIR_B_VALUE(smoothB, tubesB.smoothL, tubesB.smoothR, smoothA)            \
    PAIR_B_VALUE(sagB, tubesB.sagFilter.sL, tubesB.sagFilter.sR, sagA)        \
    VALUE(flux, transformer.fluxL, transformer.fluxR)                         \
    VALUE(fbX1, feedback.x1L, feedback.x1R)                                   \
    VALUE(fbX2, feedback.x2L, feedback.x2R)                                   \
    VALUE(fbY1, feedback.y1L, feedback.y1R)                                   \
    VALUE(fbY2, feedback.y2L, feedback.y2R)                                   \
    VALUE(feedback, feedbackL, feedbackR)

template <class V>
struct BasaltAllStages::Lane
{
#define BASALT_LANE_FIELD(field, left, right) V field;
#define BASALT_LANE_PAIR_B_FIELD(field, left, right, twin) V field;
    BASALT_CHAIN_SIGNAL_VALUES(BASALT_LANE_FIELD, BASALT_LANE_PAIR_B_FIELD)
#undef BASALT_LANE_FIELD
#undef BASALT_LANE_PAIR_B_FIELD
};

template <class V, class Chain, class Visit>
void BasaltAllStages::forEachSignalValue(Chain& chain, Visit&& visit)
{
#define BASALT_VISIT_VALUE(field, left, right) visit(&Lane<V>::field, chain.left, chain.right);
#define BASALT_VISIT_PAIR_B_VALUE(field, left, right, twin) visit(&Lane<V>::field, chain.left, chain.right);
    BASALT_CHAIN_SIGNAL_VALUES(BASALT_VISIT_VALUE, BASALT_VISIT_PAIR_B_VALUE)
#undef BASALT_VISIT_VALUE
#undef BASALT_VISIT_PAIR_B_VALUE
}

struct BasaltAllStages::SignalState
{
    Lane<DoublePair> values;                     // left and right of every signal value
    OversamplingBase2::History pre[2], post[2]; // the oversampling filters' histories, L and R
    bool channelsIdentical;
};
