#pragma once

#include "dsp/ModuleModel.h"
#include "dsp/ProcessingGate.h"
#include "dsp/ServiceThread.h"
#include "dsp/cabinet/FFTConvolution.h"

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
// changes. A direct-form filter covers the first 64 taps (host rates below 68 kHz) or 128 taps
// (68 kHz and above); two FFT engines with blocks of 64 and 512 (128 and 1024) samples cover the
// rest. Each engine is late by its block size and loads its part of the response from that same
// offset, so the three parts add up to the whole response with no latency.
//
// Threads (the rule itself: ProcessingGate):
// - Audio thread: process(), inside a Block of `gate`; while an owner holds the gate the block is
//   silent. At the start of a block it applies the requests calcParameter() left: the on/off
//   cross-fade, and for a new type a load request for the service thread (rendering offline it
//   loads the response itself, within that block, when nobody else has the turn).
// - Service thread (ServiceThread): timerCallback() loads a requested response with a plain Turn:
//   the blocks go on with the old response meanwhile. The new response is staged in the engines
//   and activated by the audio thread at the start of a later block; that hand-off
//   (impulseReady) is an atomic state, so the audio thread never waits and never copies a
//   half-written response, and the engines' partition products cross-fade old into new.
// - Owner side (any non-audio thread): setSampleRate, reset*, calc, setExpectedSampleFrame,
//   changeBufferSize and forceCalcParams take the gate's Ownership; calcImpulse takes a Turn.
// - Any thread: setParameter() and calcParameter() store values and atomic request bits only.
// - The destructor unregisters from the service first, which waits for a running load.
// A block whose input or output is not finite or absurdly loud comes out silent and clears the
// convolution history, so that the next block plays normally.
class BasaltCabinet : public ModuleModel, private ServiceThread::Client
{
public:
    static constexpr int numParams = 2;
    static constexpr int impulseLength = 8192; // samples, at the host rate after conversion
    static constexpr int maxDirectTaps = 128;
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
    // Converts scaledImpulse from 96 kHz to the host rate into impulse, times 0.5.
    void resampleIR();
    // Activation, then the convolution on a block in place.
    void processCabinet(float* samples, int count);
    void processCabinet(float* left, float* right, int count);

    // Fade length of the on/off cross-fade at a sample rate, in samples.
    static int fadeLengthForRate(float rate);

    // The service's poll: loads a response the audio thread asked for. Service thread (tests may
    // call it themselves).
    void timerCallback() override;

    // Whether the host renders faster than real time. Audio thread, before process().
    void setNonRealtime(bool offline) { renderingOffline = offline; }

    ProcessingGate gate;

    // impulseReady: where the hand-off of a new response stands.
    enum class HandOff : int
    {
        idle,       // nothing waiting
        loading,    // a loader owns impulse and the staged spectra
        ready,      // a complete response is staged and waits for the audio thread
        activating, // the audio thread is copying it into use
    };

    std::atomic<bool> isOn{true};
    bool wasOn = true;
    std::atomic<int> currentType{0};
    int loadedType = 0;
    bool forceReload = true;

    std::unique_ptr<float[]> rawImpulse;    // 8192: copy of the chosen table (96 kHz) or zeros
    std::unique_ptr<float[]> scaledImpulse; // 8192: rawImpulse times the type's gain
    std::unique_ptr<float[]> impulse;       // 8192: at the host rate, times 0.5
    std::unique_ptr<float[]> firCoeffs;     // 128: direct-form taps in use
    std::atomic<HandOff> impulseReady{HandOff::idle};

    FFTConvolution smallLow{7, 128, 32};
    FFTConvolution largeLow{7, 1024, 32};
    FFTConvolution smallHigh{7, 256, 32};
    FFTConvolution largeHigh{7, 2048, 32};

    bool lowRate = true;

    // Recent input for the direct-form taps, 64 (low rates) or 128 (high rates) samples per
    // channel. Each ring stores every sample twice, at ringPos and ringPos + length, so that the
    // newest `length` samples always lie in one contiguous run for the dot product.
    std::unique_ptr<float[]> ringLowL, ringLowR;   // 2 x 64
    std::unique_ptr<float[]> ringHighL, ringHighR; // 2 x 128
    int ringPos = 0;

    std::unique_ptr<float[]> dryL, dryR; // one block each: the dry input during a cross-fade
    int dryCapacity = 0;

    // 0 off, 1 fading in, 2 on, 3 fading out. Written by the audio thread and by owners.
    std::atomic<int> fadeState{2};
    int fadeLength = 2048;
    float fadeStep = 1.0f / 2048.0f;
    float wetGain = 1.0f;
    float dryGain = 0.0f;

    // calcParameter() requests waiting for the audio thread: bit 0 on/off, bit 1 type.
    std::atomic<unsigned> pendingCalcs{0};
    // The audio thread asks the service for a response load.
    std::atomic<bool> loadRequested{false};
    bool renderingOffline = false; // audio thread: the host renders faster than real time

private:
    template <typename Run>
    void runBlock(float* const* io, int channels, int count, Run&& runCabinet);
    void applyPendingCalcs();
    void applyOnOffTransition();
    void loadResponse();
    bool activateIfReady();
    void clearHistory();
    void resizeDryBuffers(int frames, bool grow);

    std::unique_ptr<float[]> workBuffer;  // 8192: resampling scratch
    std::unique_ptr<float[]> firReversed; // 128: firCoeffs in reverse order, for the dot product

    // Declared last: stopped first in the destructor, before anything it calls back into goes.
    ServiceThread::Registration service{*this};
};
