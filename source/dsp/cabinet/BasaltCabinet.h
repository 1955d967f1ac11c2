#pragma once

#include "dsp/CrossFade.h"
#include "dsp/ModuleModel.h"
#include "dsp/ProcessingGate.h"
#include "dsp/ServiceThread.h"
#include "dsp/cabinet/FFTConvolution.h"
#include "dsp/cabinet/ZeroLatencyConvolution.h"

#include <atomic>
#include <memory>

// The speaker-cabinet module: zero-latency convolution with one of the built-in cabinet
// responses, or none.
//
// Parameters (normalised values as the processor passes them):
//   0 "OnBypass"  on from 0.5 up (the host's own rule for a switch)
//   1 "CabType"   choice index / 3: "1 x 12", "4 x 12", "Bass", "Off"
//
// The responses are stored at 96 kHz and converted to the host rate when the type or the rate
// changes (ResponseResampler). The convolution is ZeroLatencyConvolution's: a direct-form head of
// 64 taps (host rates below 68 kHz) or 128 taps (68 kHz and above) and two FFT engines for the
// rest, all three parts sized from the head's length.
//
// Threads (the rule itself: ProcessingGate). The state is grouped by it:
// - atomics, any thread: setParameter() and calcParameter() store values and request bits only;
// - the audio side (audio(), checked in debug builds): the audio thread's inside a Block of
//   `gate`, an owner's under Ownership. process() runs there; while an owner holds the gate the
//   block is silent. At the start of a block it applies the requests calcParameter() left: the
//   on/off cross-fade, and for a new type a load request for the service thread (rendering
//   offline it loads the response itself, within that block, when nobody else has the turn);
// - the response side (response(), checked in debug builds): the loader's, which holds the turn.
//   The service's timerCallback() loads a requested response with a plain Turn, while the blocks
//   go on with the old response. The new response is staged in the engines and activated by the
//   audio thread at the start of a later block; that hand-off (impulseReady) is an atomic state,
//   so the audio thread never waits and never copies a half-written response;
// - the engines and the rate class, set with Ownership: while blocks run, an engine's active
//   spectra and history are the audio side's and its staged spectra the loader's.
// Owner side (any non-audio thread): setSampleRate, reset*, calc, setExpectedSampleFrame,
// changeBufferSize and forceCalcParams take Ownership; calcImpulse takes a Turn. The destructor
// unregisters from the service first, which waits for a running load.
//
// A block whose input or output is not finite or absurdly loud comes out silent and clears the
// convolution history, so that the next block plays normally.
class BasaltCabinet : public ModuleModel, private ServiceThread::Client
{
public:
    static constexpr int numParams = 2;
    static constexpr int impulseLength = ZeroLatencyConvolution::highRate.length(); // 8192, at the host rate
    static constexpr int maxDirectTaps = ZeroLatencyConvolution::highRate.headTaps;
    static constexpr int numTypes = 4;         // "1 x 12", "4 x 12", "Bass", "Off"
    static constexpr int offType = 3;

    // Gain applied to each built-in table before it is converted to the host rate.
    static constexpr float typeGains[3] = {0.84f, 1.6f, 1.28f};

    BasaltCabinet();
    ~BasaltCabinet() override;

    void setSampleRate(float rate) override;
    void reset() override;
    void resetBuffer() override;
    // Clears the convolution history from the audio thread, inside a block: no Ownership (which
    // would wait for that very block), the history is the audio thread's own there.
    void resetBufferASync() override;
    void resetCoeffs() override;
    void calc() override;

    void process(float* samples, int count) override;
    void process(float* left, float* right, int count) override;

    void setParameter(int index, float value) override;
    void calcParameter(int index) override;
    float getDefaultParameter(int index) override;
    const char* getParameterName(int index) override;
    void setExpectedSampleFrame(int frames, bool grow) override;
    void changeBufferSize(int frames, bool grow) override;
    void forceCalcParams() override;

    // Loads the current type's response for the current rate into the engines' staged spectra
    // and marks it ready for activation. Any non-audio thread; takes the gate's turn.
    void calcImpulse();
    // Converts scaledImpulse from 96 kHz to the host rate into impulse, times 0.5. Response side.
    void resampleIR();
    // Activation, then the convolution on a block in place. Audio side.
    void processCabinet(float* samples, int count);
    void processCabinet(float* left, float* right, int count);

    // Fade length of the on/off cross-fade at a sample rate, in samples.
    static int fadeLengthForRate(float rate);

    // The service's poll: loads a response the audio thread asked for. Service thread (tests may
    // call it themselves).
    void timerCallback() override;

    // Whether the host renders faster than real time. Audio thread, before process().
    void setNonRealtime(bool offline) { renderingOffline.store(offline, std::memory_order_relaxed); }

    ProcessingGate gate;

    // impulseReady: where the hand-off of a new response stands.
    enum class HandOff : int
    {
        idle,       // nothing waiting
        loading,    // a loader owns impulse and the staged spectra
        ready,      // a complete response is staged and waits for the audio thread
        activating, // the audio thread is copying it into use
    };

    //==============================================================================================
    // Any thread: atomics.
    std::atomic<bool> isOn{true};
    std::atomic<int> currentType{0};
    std::atomic<HandOff> impulseReady{HandOff::idle};
    std::atomic<FadeState> fadeState{FadeState::on}; // off, fading in, on, fading out; the audio side writes it
    // calcParameter() requests waiting for the audio thread: bit 0 on/off, bit 1 type.
    std::atomic<unsigned> pendingCalcs{0};
    // The audio thread asks the service for a response load.
    std::atomic<bool> loadRequested{false};
    std::atomic<bool> renderingOffline{false}; // the host renders faster than real time

    //==============================================================================================
    // The audio side: the convolution's history, the head's taps in use and the cross-fade.
    struct AudioSide
    {
        bool wasOn = true;
        std::unique_ptr<float[]> firCoeffs;   // 128: direct-form taps in use
        std::unique_ptr<float[]> firReversed; // 128: firCoeffs in reverse order, for the dot product
        // Recent input for the direct-form taps, 64 (low rates) or 128 (high rates) samples per
        // channel. Each ring stores every sample twice, at ringPos and ringPos + length, so that the
        // newest `length` samples always lie in one contiguous run for the dot product.
        std::unique_ptr<float[]> ringLowL, ringLowR;   // 2 x 64
        std::unique_ptr<float[]> ringHighL, ringHighR; // 2 x 128
        int ringPos = 0;
        // Mono in stereo: true while every stereo block since the last reset had bit-identical
        // channels (a mono DI on a stereo track). Such a block runs the left channel alone and
        // copies it; the right channel's history is then stale, and the first block that differs
        // brings it up to the left's before both run. A mono block advances the left channel only
        // and so clears it. Re-armed when the whole history is cleared.
        bool channelsIdentical = true;
        std::unique_ptr<float[]> dryL, dryR; // one block each: the dry input during a cross-fade
        int dryCapacity = 0;
        int fadeLength = 2048;
        float fadeStep = 1.0f / 2048.0f;
        float wetGain = 1.0f;
        float dryGain = 0.0f;
    };

    AudioSide& audio()
    {
        BASALT_EXPECT_THREAD(holdsAudioSide(), "the cabinet's audio side touched outside a block and without Ownership");
        return audioSide;
    }
    const AudioSide& audio() const
    {
        BASALT_EXPECT_THREAD(holdsAudioSide(), "the cabinet's audio side read outside a block and without Ownership");
        return audioSide;
    }

    //==============================================================================================
    // The response side: the loader's copies of the chosen response (the audio thread reads
    // `impulse` only while it activates a staged response).
    struct ResponseSide
    {
        int loadedType = 0;
        bool forceReload = true;
        std::unique_ptr<float[]> rawImpulse;    // 8192: copy of the chosen table (96 kHz) or zeros
        std::unique_ptr<float[]> scaledImpulse; // 8192: rawImpulse times the type's gain
        std::unique_ptr<float[]> impulse;       // 8192: at the host rate, times 0.5
        std::unique_ptr<float[]> workBuffer;    // 8192: resampling scratch
    };

    ResponseSide& response()
    {
        BASALT_EXPECT_THREAD(holdsResponseSide(), "the cabinet's response touched without the turn");
        return responseSide;
    }
    const ResponseSide& response() const
    {
        BASALT_EXPECT_THREAD(holdsResponseSide(), "the cabinet's response read without the turn");
        return responseSide;
    }

    //==============================================================================================
    // Set with Ownership (see Threads).
    FFTConvolution smallLow{ZeroLatencyConvolution::partitionsPerEngine, ZeroLatencyConvolution::lowRate.smallFftSize(),
                            ZeroLatencyConvolution::slotsPerEngine};
    FFTConvolution largeLow{ZeroLatencyConvolution::partitionsPerEngine, ZeroLatencyConvolution::lowRate.largeFftSize(),
                            ZeroLatencyConvolution::slotsPerEngine};
    FFTConvolution smallHigh{ZeroLatencyConvolution::partitionsPerEngine, ZeroLatencyConvolution::highRate.smallFftSize(),
                             ZeroLatencyConvolution::slotsPerEngine};
    FFTConvolution largeHigh{ZeroLatencyConvolution::partitionsPerEngine, ZeroLatencyConvolution::highRate.largeFftSize(),
                             ZeroLatencyConvolution::slotsPerEngine};
    bool lowRate = true;

private:
    bool holdsAudioSide() const { return gate.isInBlockOnThisThread() || gate.isOwnedByThisThread(); }
    bool holdsResponseSide() const
    {
        return gate.holdsTurnOnThisThread()
               || (gate.isInBlockOnThisThread() && impulseReady.load(std::memory_order_relaxed) == HandOff::activating);
    }

    template <typename Run>
    void runBlock(float* const* io, int channels, int count, Run&& runCabinet);
    void applyPendingCalcs();
    void applyOnOffTransition();
    void loadResponse();
    bool activateIfReady();
    void clearHistory();
    void resizeDryBuffers(int frames, bool grow);
    void convolveLeft(float* samples, int count);
    // The right channel's history becomes the left's (rings and the engines in use).
    void copyLeftHistoryToRight();

    AudioSide audioSide;
    ResponseSide responseSide;

    // Declared last: stopped first in the destructor, before anything it calls back into goes.
    ServiceThread::Registration service{*this};
};
