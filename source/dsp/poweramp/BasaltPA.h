#pragma once

#include "dsp/CrossFade.h"
#include "dsp/ModuleModel.h"
#include "dsp/ProcessingGate.h"
#include "dsp/ServiceThread.h"
#include "dsp/SmoothVolumeFx.h"
#include "dsp/poweramp/BasaltAllStages.h"

#include <atomic>
#include <memory>

// The power-amp module: input boost and volume, the tube power stage (BasaltAllStages) and the
// output attenuation, each gain ramped; a 4.5 ms cross-fade to the dry signal when switched on or
// off; and oversampling changes made off the audio thread.
//
// Parameters (normalised values as the processor passes them):
//   0 "OnBypass"     on from 0.5 up (the host's own rule for a switch)
//   1 "Input Boost"  choice index / 3: gains 1, 2, 4, 8
//   2 "Volume"       gain 0..2
//   3 "Attenuation"  gain 1..0
//   4 "Oversampling" choice index / 3: 1x, 2x, 4x, 8x
//
// Fade states (fadeState, FadeState in CrossFade.h): bypassed (block untouched), fading in from
// the dry signal, on (chain only), fading out to the dry signal, fading in from silence after a
// rebuild, fading out to silence before a rebuild, silent (waiting for the rebuild).
//
// An oversampling change while on: fade to silence (0.25 s), hand the chain to the service thread,
// which rebuilds the oversampling filters and runs the chain on 0.35 s of silence so that its
// coupling capacitors and feedback loop settle, then fade in from silence (0.25 s). While off the
// signal passes untouched and the rebuild happens meanwhile. While the output holds some of the
// dry signal (a 4.5 ms on/off fade running), the module fades to the dry signal instead, builds
// while bypassed and, if on, fades back in from the dry signal: the dry part never drops out.
// Rendering offline (setNonRealtime), the audio thread does the rebuild and the settling run
// itself, within the block that asks for them, so that an export sounds like real-time playback
// without waiting for the service.
//
// Threads (the rule itself: ProcessingGate). The state is grouped by it: atomics (any thread), and
// the chain's side (chain(), checked in debug builds), which is
// - the audio thread's inside a Block of `gate` while isReady is set: process() and
//   resetBufferASync(). It hands the chain over by clearing isReady and then raising
//   recalcRequested or settlePending (release); blocks are then untouched, or silent when handed
//   over from silence (parkedSilent), until the chain comes back;
// - otherwise the party holding the gate's turn with the blocks kept out: the service, an owner,
//   or an offline block that got the turn with tryTurn.
// - Service thread (ServiceThread, every 25 ms): timerCallback() takes the request (acquire) and,
//   with the gate's Ownership, rebuilds or settles and gives the chain back by setting isReady
//   (release).
// - Owner side (the processor's prepare, state and program calls, any thread): setSampleRate,
//   setExpectedSampleFrame, changeBufferSize, resetBuffer, resetCoeffs, calc, calcOversampling and
//   forceCalcParams each take the gate's Ownership, so none of them runs while another party
//   rebuilds or settles, or while a block is in progress.
// - Any thread, the audio thread included: setParameter() and calcParameter() only store values
//   and atomic request bits, which the audio thread applies at the start of its next block. A
//   request that arrives during a full recalculation is kept and applied after it.
// - The destructor unregisters from the service first, which waits for a running callback.
// The audio thread never waits, locks or allocates (except growing the dry buffers for a block
// larger than announced).
//
// A block whose input or output holds a sample that is not finite or absurdly loud comes out
// silent, and the chain returns to its settled state (restState): the next block plays normally.
class BasaltPA : public ModuleModel, private ServiceThread::Client
{
public:
    static constexpr int numParams = 5;

    BasaltPA();
    ~BasaltPA() override;

    void setSampleRate(float rate) override;
    void resetBuffer() override;
    // Clears the chain's history; when the module has processed audio, the chain is then handed
    // to the service for a settling run. Audio thread, inside a block: called when a fade to
    // bypass completes.
    void resetBufferASync() override;
    void resetCoeffs() override;
    void calc() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;

    void setParameter(int index, float value) override;
    // Hands the change to the audio thread, which applies it at the start of its next block.
    void calcParameter(int index) override;
    float getDefaultParameter(int index) override;
    const char* getParameterName(int index) override;
    void setExpectedSampleFrame(int frames, bool grow) override;
    void changeBufferSize(int frames, bool grow) override;
    void forceCalcParams() override;

    // The service's poll: a rebuild or a settling run the audio thread asked for. Service thread
    // (tests and tools may call it themselves).
    void timerCallback() override;

    // Applies the requested oversampling factor: jumps the gains, rebuilds the chain's oversampling,
    // runs the settling run and prepares the fade in from silence (or bypass when off). Owner side.
    void calcOversampling();

    // Whether the host renders faster than real time. Audio thread, before process().
    void setNonRealtime(bool offline) { renderingOffline.store(offline, std::memory_order_relaxed); }

    ProcessingGate gate;

    //==============================================================================================
    // Any thread: atomics. Requests come in (parameter targets, calcParameter bits, the service's
    // requests), flags go out.
    std::atomic<bool> isOn { true };              // the on/off request of parameter 0
    std::atomic<FadeState> fadeState { FadeState::bypassed }; // written by the chain's side
    std::atomic<int> boostFactor { 1 };           // 1, 2, 4 or 8
    std::atomic<int> requestedOversampling { 0 }; // index 0..3 asked for by parameter 4
    std::atomic<bool> recalcRequested { false };  // the audio thread asks the service for a rebuild
    std::atomic<bool> hasProcessed { false };     // process() has been called
    std::atomic<bool> settlePending { false };    // the audio thread asks the service for a settling run
    std::atomic<bool> isReady { false };          // the audio thread may run the chain
    // calcParameter() requests waiting for the audio thread, one bit per parameter number.
    std::atomic<unsigned> pendingCalcs { 0 };
    // The chain is handed over from silence: blocks stay silent until it comes back. Written by
    // the audio thread when it hands over and by a full recalculation; read by blocks that find
    // the chain away.
    std::atomic<bool> parkedSilent { false };
    std::atomic<bool> renderingOffline { false }; // the host renders faster than real time

    //==============================================================================================
    // The chain's side: the chain and everything that moves with it (see Threads above).
    struct ChainSide
    {
        BasaltAllStages stages;
        bool wasOn = false;            // the on/off state the fades last acted on
        std::unique_ptr<float[]> dryL; // the dry signal during a cross-fade, or silence
        std::unique_ptr<float[]> dryR;
        int dryCapacity = 0;           // samples allocated in dryL and dryR
        // The gains. Their targets (SmoothVolumeFx::setValue) are atomics that setParameter sets.
        SmoothVolumeFx boostGain;
        SmoothVolumeFx volumeGain;
        SmoothVolumeFx attenGain;
        int fadeLength = 1;            // samples of the running cross-fade
        float fadeStep = 1.0f;         // 1 / fadeLength
        float wetGain = 0.0f;          // cross-fade gain of the processed signal
        float dryGain = 1.0f;          // cross-fade gain of the dry signal (or of silence)
        int appliedOversampling = -1;  // index the last change cycle was started for (or built)
        // A factor change waits for the chain to fall silent or bypassed before the rebuild is
        // asked for; cleared by the rebuild.
        bool rebuildDue = false;
        // The chain's signal state at the end of the last settling run (for the factor and rate it
        // was built for), to which a block with a bad sample returns it.
        BasaltAllStages::SignalState restState {};
        bool restStateValid = false;
    };

    // The chain's side, for whoever holds it now: checked in debug builds.
    ChainSide& chain()
    {
        BASALT_EXPECT_THREAD(holdsChain(), "the power amp's chain touched by a party that does not hold it");
        return chainSide;
    }
    const ChainSide& chain() const
    {
        BASALT_EXPECT_THREAD(holdsChain(), "the power amp's chain read by a party that does not hold it");
        return chainSide;
    }

    // Read only after construction: owned copies of the built-in tube curves, read by the chain.
    std::unique_ptr<float[]> phaseInverterTable;
    std::unique_ptr<float[]> powerTubeTable;

private:
    enum class HandOver
    {
        rebuild,
        settle
    };

    bool holdsChain() const
    {
        return (gate.isInBlockOnThisThread() && isReady.load(std::memory_order_relaxed))
               || gate.holdsTurnOnThisThread();
    }

    template <int channels>
    void runBlock(float* const* io, int count);

    void applyPendingCalcs();
    void applyOnOff();
    void applyOversamplingChange();
    // Audio thread: gives the chain to the service, or, rendering offline and with nobody else
    // holding the turn, does the work at once. True when the chain is back (done in place).
    bool handOver(HandOver kind, bool silent);
    // The work itself, with the turn held by the caller (no locking inside).
    void clearHistory();
    void resizeDryBuffers(int frames, bool grow);
    // calcOversampling(), ending in a fade in from the dry signal instead of from silence when
    // fromDry and on. Returns the factor index it built.
    int rebuild(bool fromDry);
    // The rebuild of an oversampling change cycle, which records the factor it built as applied.
    void rebuildForChange(bool fromDry);
    void settle();
    void setOnOffFadeLength();
    void setCycleFadeLength();

    ChainSide chainSide;

    // Declared last: stopped first in the destructor, before anything it calls back into goes.
    ServiceThread::Registration service { *this };
};
