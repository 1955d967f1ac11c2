#include "dsp/cabinet/BasaltCabinet.h"

#include "data/CabinetImpulses.h"
#include "dsp/BlockCheck.h"
#include "dsp/ChebyFilterFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
constexpr int lowTaps = 64;   // direct-form taps below 68 kHz
constexpr int highTaps = 128; // direct-form taps from 68 kHz on
constexpr float nativeRate = 96000.0f;

std::unique_ptr<float[]> zeroed(int count)
{
    return std::unique_ptr<float[]>(new float[static_cast<size_t>(count)]());
}

const float* tableForType(int type)
{
    switch (type)
    {
        case 0: return BasaltData::cab1x12At96k;
        case 1: return BasaltData::cab4x12At96k;
        case 2: return BasaltData::cabBassAt96k;
        default: return nullptr;
    }
}

// Sum of coeffs[i] * history[i] over `taps` values (a multiple of eight). Eight partial sums run
// side by side so that the compiler can keep them in vector registers.
inline float dotProduct(const float* __restrict coeffs, const float* __restrict history, int taps)
{
    float partial[8] = {};
    for (int i = 0; i < taps; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += coeffs[i + j] * history[i + j];
    return ((partial[0] + partial[1]) + (partial[2] + partial[3]))
         + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

// Cubic Lagrange interpolation from `input` (impulseLength values, zero beyond) at ratio r,
// scaled by r so that the response keeps its level. The interval used is the one between the
// first two of the four nodes.
void interpolate(const float* input, float* output, float r)
{
    constexpr int length = BasaltCabinet::impulseLength;
    auto at = [input](int index) { return index < length ? input[index] : 0.0f; };

    for (int i = 0; i < length; ++i)
    {
        const float p = static_cast<float>(i) * r;
        const float whole = std::floor(p);
        const float t = p - whole;
        if (whole >= static_cast<float>(length))
        {
            std::fill(output + i, output + length, 0.0f);
            return;
        }
        const int n = static_cast<int>(whole);
        const float y0 = at(n), y1 = at(n + 1), y2 = at(n + 2), y3 = at(n + 3);
        const float value = -y0 * (t - 1.0f) * (t - 2.0f) * (t - 3.0f) / 6.0f
                          + y1 * t * (t - 2.0f) * (t - 3.0f) / 2.0f
                          - y2 * t * (t - 1.0f) * (t - 3.0f) / 2.0f
                          + y3 * t * (t - 1.0f) * (t - 2.0f) / 6.0f;
        output[i] = value * r;
    }
}

void resamplingLowpass(float* samples, int count, float rate)
{
    ChebyFilterFloat filter;
    filter.setSampleRate(rate);
    filter.setTipe(1.0f); // the 20 kHz type
    filter.calc();
    for (int i = 0; i < count; ++i)
        filter.process(samples[i]);
}
} // namespace

BasaltCabinet::BasaltCabinet()
{
    name = "Basalt Cabinet";
    allocateParameters(numParams);
    setParameter(0, 1.0f);
    setParameter(1, 0.0f);
    isOn = true;
    wasOn = true;
    currentType = 0;

    rawImpulse = zeroed(impulseLength);
    scaledImpulse = zeroed(impulseLength);
    impulse = zeroed(impulseLength);
    firCoeffs = zeroed(maxDirectTaps);
    firReversed = zeroed(maxDirectTaps);
    workBuffer = zeroed(impulseLength);
    ringLowL = zeroed(2 * lowTaps);
    ringLowR = zeroed(2 * lowTaps);
    ringHighL = zeroed(2 * highTaps);
    ringHighR = zeroed(2 * highTaps);

    reset();
}

BasaltCabinet::~BasaltCabinet()
{
    // Nothing of this module runs on the service thread after this.
    service.stop();
}

//==============================================================================
// Owner side: each operation holds the gate's Ownership (nested ones just count).

void BasaltCabinet::setSampleRate(float rate)
{
    ProcessingGate::Ownership owner(gate);
    sampleRate = rate;
    lowRate = rate < 68000.0f;
}

void BasaltCabinet::reset()
{
    ProcessingGate::Ownership owner(gate);
    resetBuffer();
    resetCoeffs();
    smallLow.reset();
    largeLow.reset();
    smallHigh.reset();
    largeHigh.reset();
}

void BasaltCabinet::resetBuffer()
{
    ProcessingGate::Ownership owner(gate);
    ringPos = 0;
    std::fill(ringLowL.get(), ringLowL.get() + 2 * lowTaps, 0.0f);
    std::fill(ringLowR.get(), ringLowR.get() + 2 * lowTaps, 0.0f);
    std::fill(ringHighL.get(), ringHighL.get() + 2 * highTaps, 0.0f);
    std::fill(ringHighR.get(), ringHighR.get() + 2 * highTaps, 0.0f);
}

void BasaltCabinet::resetBufferASync()
{
    BASALT_EXPECT_THREAD(gate.isInBlockOnThisThread() || gate.isOwnedByThisThread(),
                         "the cabinet's history cleared outside a block and without Ownership");
    clearHistory();
}

void BasaltCabinet::resetCoeffs()
{
    ProcessingGate::Ownership owner(gate);
    std::fill(impulse.get(), impulse.get() + impulseLength, 0.0f);
    std::fill(scaledImpulse.get(), scaledImpulse.get() + impulseLength, 0.0f);
    std::fill(firCoeffs.get(), firCoeffs.get() + maxDirectTaps, 0.0f);
    std::fill(firReversed.get(), firReversed.get() + maxDirectTaps, 0.0f);
    forceReload = true;
    impulseReady.store(HandOff::idle, std::memory_order_release);
}

void BasaltCabinet::calc()
{
    ProcessingGate::Ownership owner(gate);
    applyOnOffTransition();
    calcImpulse();
}

//==============================================================================
void BasaltCabinet::setParameter(int index, float value)
{
    if (index < 0 || index >= numParams)
        return;

    storeParameter(index, value);

    if (index == 0)
    {
        isOn.store(value >= 0.5f, std::memory_order_relaxed);
    }
    else
    {
        // Round half up: 0, 1/3, 2/3 and 1 give types 0 to 3. Values outside 0..1 are clamped to
        // the existing types rather than reaching past the gain table.
        const float scaled = 3.0f * value;
        const float whole = std::floor(scaled);
        int type = static_cast<int>(whole);
        if (scaled - whole >= 0.5f)
            ++type;
        currentType.store(std::clamp(type, 0, numTypes - 1), std::memory_order_relaxed);
    }
}

void BasaltCabinet::calcParameter(int index)
{
    // Taken up by the audio thread at the start of its next block.
    if (index == 0 || index == 1)
        pendingCalcs.fetch_or(1u << index, std::memory_order_release);
}

float BasaltCabinet::getDefaultParameter(int index)
{
    return index == 0 ? 1.0f : 0.0f;
}

const char* BasaltCabinet::getParameterName(int index)
{
    switch (index)
    {
        case 0: return "OnBypass";
        case 1: return "CabType";
        default: return "";
    }
}

void BasaltCabinet::setExpectedSampleFrame(int frames, bool grow)
{
    ProcessingGate::Ownership owner(gate);
    expectedSampleFrame = frames;
    resizeDryBuffers(frames, grow);
}

void BasaltCabinet::changeBufferSize(int frames, bool grow)
{
    ProcessingGate::Ownership owner(gate);
    resizeDryBuffers(frames, grow);
}

void BasaltCabinet::resizeDryBuffers(int frames, bool grow)
{
    // The buffers are also created when a first call comes without grow: zeroing buffers that do
    // not exist yet would crash.
    if (grow || frames > dryCapacity)
    {
        dryL = zeroed(frames);
        dryR = zeroed(frames);
        dryCapacity = frames;
    }
    std::fill(dryL.get(), dryL.get() + frames, 0.0f);
    std::fill(dryR.get(), dryR.get() + frames, 0.0f);
}

int BasaltCabinet::fadeLengthForRate(float rate)
{
    if (rate < 34050.0f)
        return 1024;
    if (rate < 68000.0f)
        return 2048;
    if (rate < 136000.0f)
        return 4096;
    return 8192;
}

void BasaltCabinet::forceCalcParams()
{
    ProcessingGate::Ownership owner(gate);

    // Requests so far are superseded by this full recalculation, which reads the stored values;
    // one arriving from here on is kept and applied by the next block.
    pendingCalcs.store(0, std::memory_order_relaxed);
    loadRequested.store(false, std::memory_order_relaxed);

    const bool on = isOn.load(std::memory_order_relaxed);
    wasOn = on;
    fadeState.store(on ? 2 : 0, std::memory_order_release);
    wetGain = on ? 1.0f : 0.0f;
    dryGain = on ? 0.0f : 1.0f;
    fadeLength = fadeLengthForRate(sampleRate);
    fadeStep = 1.0f / static_cast<float>(fadeLength);
    applyOnOffTransition();
    calcImpulse();
}

void BasaltCabinet::applyOnOffTransition()
{
    const bool on = isOn.load(std::memory_order_relaxed);
    if (on != wasOn)
    {
        fadeState.store(on ? 1 : 3, std::memory_order_release);
        wasOn = on;
    }
}

//==============================================================================
void BasaltCabinet::calcImpulse()
{
    auto turn = gate.takeTurn();
    loadResponse();
}

void BasaltCabinet::timerCallback()
{
    if (loadRequested.exchange(false, std::memory_order_acquire))
        calcImpulse();
}

void BasaltCabinet::applyPendingCalcs()
{
    const unsigned pending = pendingCalcs.exchange(0, std::memory_order_acquire);
    if ((pending & 1u) != 0)
        applyOnOffTransition();
    if ((pending & 2u) == 0)
        return;

    // Offline nothing waits for the service: the response is loaded here and activated by this
    // very block, unless another party has the turn (then the service loads it, as in real time).
    if (renderingOffline)
    {
        if (auto turn = gate.tryTurn())
        {
            loadResponse();
            return;
        }
    }
    loadRequested.store(true, std::memory_order_release);
}

void BasaltCabinet::loadResponse()
{
    // Take the staging area. Only the audio thread's short activation copy can hold it, and a
    // loader on the audio thread never meets its own activation, so this wait always ends.
    for (;;)
    {
        HandOff state = impulseReady.load(std::memory_order_acquire);
        if (state == HandOff::activating)
        {
            std::this_thread::yield();
            continue;
        }
        if (impulseReady.compare_exchange_weak(state, HandOff::loading, std::memory_order_acq_rel))
            break;
    }

    const int type = currentType.load(std::memory_order_relaxed);
    if (forceReload || type != loadedType)
    {
        if (const float* table = tableForType(type))
            std::copy(table, table + impulseLength, rawImpulse.get());
        else
            std::fill(rawImpulse.get(), rawImpulse.get() + impulseLength, 0.0f);
        forceReload = false;
        loadedType = type;
    }

    const float gain = type < offType ? typeGains[type] : 0.0f;
    const float* raw = rawImpulse.get();
    float* scaled = scaledImpulse.get();
    for (int i = 0; i < impulseLength; ++i)
        scaled[i] = raw[i] * gain;

    resampleIR();

    if (lowRate)
    {
        smallLow.loadImpulseA(impulse.get(), lowTaps);
        smallLow.loadImpulseB(impulse.get(), lowTaps);
        largeLow.loadImpulseA(impulse.get(), 512);
        largeLow.loadImpulseB(impulse.get(), 512);
    }
    else
    {
        smallHigh.loadImpulseA(impulse.get(), highTaps);
        smallHigh.loadImpulseB(impulse.get(), highTaps);
        largeHigh.loadImpulseA(impulse.get(), 1024);
        largeHigh.loadImpulseB(impulse.get(), 1024);
    }

    impulseReady.store(HandOff::ready, std::memory_order_release);
}

void BasaltCabinet::resampleIR()
{
    const float rate = sampleRate;
    const float r = nativeRate / rate;
    float* work = workBuffer.get();
    std::copy(scaledImpulse.get(), scaledImpulse.get() + impulseLength, work);

    if (rate < 92100.0f)
    {
        // Down: lowpass first, then interpolate.
        resamplingLowpass(work, impulseLength, rate);
        interpolate(work, impulse.get(), r);
    }
    else if (rate > 136200.0f)
    {
        // Up: interpolate first, then lowpass the images away.
        interpolate(work, impulse.get(), r);
        resamplingLowpass(impulse.get(), impulseLength, rate);
    }
    else
    {
        std::copy(work, work + impulseLength, impulse.get());
    }

    float* out = impulse.get();
    for (int i = 0; i < impulseLength; ++i)
        out[i] *= 0.5f;
}

//==============================================================================
bool BasaltCabinet::activateIfReady()
{
    HandOff expected = HandOff::ready;
    if (!impulseReady.compare_exchange_strong(expected, HandOff::activating, std::memory_order_acq_rel))
        return false;

    std::copy(impulse.get(), impulse.get() + maxDirectTaps, firCoeffs.get());
    const int taps = lowRate ? lowTaps : highTaps;
    std::reverse_copy(firCoeffs.get(), firCoeffs.get() + taps, firReversed.get());

    if (lowRate)
    {
        smallLow.fillImpulse();
        largeLow.fillImpulse();
    }
    else
    {
        smallHigh.fillImpulse();
        largeHigh.fillImpulse();
    }

    // Only a loader can have changed the state meanwhile, and loaders wait for this store.
    impulseReady.store(HandOff::idle, std::memory_order_release);
    return true;
}

namespace
{
// One rate class's convolution over a block in place: direct-form taps on the ring, plus the
// small and the large engine, each fed its own copy of the input.
template <int taps>
void convolveMono(float* samples, int count, float* ring, int& ringPos, const float* firReversed,
                  FFTConvolution& small, FFTConvolution& large)
{
    for (int i = 0; i < count; ++i)
    {
        ringPos &= taps - 1;
        const float x = samples[i];
        ring[ringPos] = x;
        ring[ringPos + taps] = x;

        float smallOut = x;
        float largeOut = x;
        small.process(smallOut);
        large.process(largeOut);

        // ring[ringPos + 1 .. ringPos + taps] holds x(now - taps + 1) .. x(now).
        const float direct = dotProduct(firReversed, ring + ringPos + 1, taps);
        samples[i] = 0.2f * ((smallOut + largeOut) + direct);
        ++ringPos;
    }
}

template <int taps>
void convolveStereo(float* left, float* right, int count, float* ringL, float* ringR, int& ringPos,
                    const float* firReversed, FFTConvolution& small, FFTConvolution& large)
{
    for (int i = 0; i < count; ++i)
    {
        ringPos &= taps - 1;
        const float l = left[i];
        const float r = right[i];
        ringL[ringPos] = l;
        ringL[ringPos + taps] = l;
        ringR[ringPos] = r;
        ringR[ringPos + taps] = r;

        float smallL = l, smallR = r;
        float largeL = l, largeR = r;
        small.process(smallL, smallR);
        large.process(largeL, largeR);

        const float directL = dotProduct(firReversed, ringL + ringPos + 1, taps);
        const float directR = dotProduct(firReversed, ringR + ringPos + 1, taps);
        left[i] = 0.2f * ((smallL + largeL) + directL);
        right[i] = 0.2f * ((smallR + largeR) + directR);
        ++ringPos;
    }
}
} // namespace

void BasaltCabinet::processCabinet(float* samples, int count)
{
    activateIfReady();
    if (currentType.load(std::memory_order_relaxed) == offType)
        return;

    if (lowRate)
        convolveMono<lowTaps>(samples, count, ringLowL.get(), ringPos, firReversed.get(), smallLow, largeLow);
    else
        convolveMono<highTaps>(samples, count, ringHighL.get(), ringPos, firReversed.get(), smallHigh, largeHigh);
}

void BasaltCabinet::processCabinet(float* left, float* right, int count)
{
    activateIfReady();
    if (currentType.load(std::memory_order_relaxed) == offType)
        return;

    if (lowRate)
        convolveStereo<lowTaps>(left, right, count, ringLowL.get(), ringLowR.get(), ringPos, firReversed.get(),
                                smallLow, largeLow);
    else
        convolveStereo<highTaps>(left, right, count, ringHighL.get(), ringHighR.get(), ringPos,
                                 firReversed.get(), smallHigh, largeHigh);
}

//==============================================================================
// Cross-fade between the processed block and the dry copy, one gain pair for all channels.
// Returns the gains to use for a sample and advances them; when the fade ends, the final state
// is stored unless a new on/off request arrived during the block (that request then starts
// from these gains at the next block).
namespace
{
struct FadeStepper
{
    float& wet;
    float& dry;
    float step;
    int state;
    std::atomic<int>& fadeState;
    bool finished = false;

    void advance()
    {
        if (finished)
            return;
        if (state == 1)
        {
            if (wet < 1.0f)
            {
                wet += step;
                dry -= step;
                return;
            }
            wet = 1.0f;
            dry = 0.0f;
            int expected = 1;
            fadeState.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
        }
        else
        {
            if (dry < 1.0f)
            {
                dry += step;
                wet -= step;
                return;
            }
            wet = 0.0f;
            dry = 1.0f;
            int expected = 3;
            fadeState.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        }
        finished = true;
    }
};
} // namespace

void BasaltCabinet::clearHistory()
{
    std::fill(ringLowL.get(), ringLowL.get() + 2 * lowTaps, 0.0f);
    std::fill(ringLowR.get(), ringLowR.get() + 2 * lowTaps, 0.0f);
    std::fill(ringHighL.get(), ringHighL.get() + 2 * highTaps, 0.0f);
    std::fill(ringHighR.get(), ringHighR.get() + 2 * highTaps, 0.0f);
    smallLow.clearHistory();
    largeLow.clearHistory();
    smallHigh.clearHistory();
    largeHigh.clearHistory();
}

template <typename Run>
void BasaltCabinet::runBlock(float* const* io, int channels, int count, Run&& runCabinet)
{
    auto silence = [&] {
        for (int c = 0; c < channels; ++c)
            std::fill(io[c], io[c] + count, 0.0f);
    };

    ProcessingGate::Block block(gate);
    if (!block)
    {
        silence(); // an owner is recalculating the module
        return;
    }

    applyPendingCalcs();

    if (count > expectedSampleFrame)
    {
        expectedSampleFrame = count;
        resizeDryBuffers(count, true);
    }

    const int state = fadeState.load(std::memory_order_acquire);
    if (state == 0)
        return;

    // A sample no convolution recovers from by itself: this block is silent and the history is
    // cleared, so that the next block plays normally instead of carrying it for the response's
    // length (or for good).
    auto sane = [&] { return BlockCheck::isSane(io, channels, count); };
    if (!sane())
    {
        silence();
        clearHistory();
        return;
    }

    float* dry[2] = {dryL.get(), dryR.get()};
    if (state != 2)
        for (int c = 0; c < channels; ++c)
            std::copy(io[c], io[c] + count, dry[c]);

    runCabinet();

    if (!sane())
    {
        silence();
        clearHistory();
        return;
    }
    if (state == 2)
        return;

    FadeStepper fade{wetGain, dryGain, fadeStep, state, fadeState};
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < channels; ++c)
            io[c][i] = wetGain * io[c][i] + dryGain * dry[c][i];
        fade.advance();
    }
}

void BasaltCabinet::process(float* samples, int count)
{
    float* io[1] = {samples};
    runBlock(io, 1, count, [&] { processCabinet(samples, count); });
}

void BasaltCabinet::process(float* left, float* right, int count)
{
    float* io[2] = {left, right};
    runBlock(io, 2, count, [&] { processCabinet(left, right, count); });
}
