#pragma once

#include "dsp/ModuleModel.h"
#include "dsp/cabinet/FFTConvolution.h"

#include <atomic>
#include <memory>

// The speaker-cabinet module: zero-latency convolution with one of the built-in cabinet
// responses, or none.
//
// Parameters (normalised values as the processor passes them):
//   0 "OnBypass"  on when above 0
//   1 "CabType"   choice index / 3: "1 x 12", "4 x 12", "Bass", "Off"
//
// The responses are stored at 96 kHz and converted to the host rate when the type or the rate
// changes. A direct-form filter covers the first 64 taps (host rates below 68 kHz) or 128 taps
// (68 kHz and above); two FFT engines with blocks of 64 and 512 (128 and 1024) samples cover the
// rest. Each engine is late by its block size and loads its part of the response from that same
// offset, so the three parts add up to the whole response with no latency.
//
// Threads: process() runs on the audio thread; setParameter/calcParameter on whichever thread
// changes a parameter. A new response is staged in the engines by calcImpulse() and activated
// by the audio thread at the start of its next block; the hand-off (impulseReady) is an atomic
// state, so the audio thread never waits and never copies a half-written response.
class BasaltCabinet : public ModuleModel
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
    // and marks it ready for activation. Runs on the thread that changes the parameter; if
    // another thread is loading at the same moment, that load picks up this request too.
    void calcImpulse();
    // Converts scaledImpulse from 96 kHz to the host rate into impulse, times 0.5.
    void resampleIR();
    // Activation, then the convolution on a block in place.
    void processCabinet(float* samples, int count);
    void processCabinet(float* left, float* right, int count);

    // Fade length of the on/off cross-fade at a sample rate, in samples.
    static int fadeLengthForRate(float rate);

    // impulseReady: where the hand-off of a new response stands.
    enum class HandOff : int
    {
        idle,       // nothing waiting
        loading,    // a loader owns impulse and the staged spectra
        ready,      // a complete response is staged and waits for the audio thread
        activating, // the audio thread is copying it into use
    };

    bool isOn = true;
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

    // 0 off, 1 fading in, 2 on, 3 fading out. Written by calcParameter(0) on the parameter's
    // thread and by the audio thread when a fade ends (only if no new request came meanwhile).
    std::atomic<int> fadeState{2};
    int fadeLength = 2048;
    float fadeStep = 1.0f / 2048.0f;
    float wetGain = 1.0f;
    float dryGain = 0.0f;

private:
    void applyOnOffTransition();
    void loadResponse();
    bool activateIfReady();

    std::unique_ptr<float[]> workBuffer;  // 8192: resampling scratch
    std::unique_ptr<float[]> firReversed; // 128: firCoeffs in reverse order, for the dot product
    std::atomic<int> loadRequests{0};
    std::atomic<bool> loaderBusy{false};
};
