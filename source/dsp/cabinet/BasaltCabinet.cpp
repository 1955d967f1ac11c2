#include "dsp/cabinet/BasaltCabinet.h"

#include "data/CabinetImpulses.h"
#include "dsp/BlockCheck.h"
#include "dsp/cabinet/ResponseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
constexpr int lowTaps = ZeroLatencyConvolution::lowRate.headTaps;   // direct-form taps below 68 kHz
constexpr int highTaps = ZeroLatencyConvolution::highRate.headTaps; // direct-form taps from 68 kHz on
constexpr float outputGain = 0.2f; // of the convolution's sum (the response itself carries 0.5)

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
} // namespace

BasaltCabinet::BasaltCabinet()
{
    name = "Basalt Cabinet";
    allocateParameters(numParams);
    setParameter(0, 1.0f);
    setParameter(1, 0.0f);
    isOn = true;
    currentType = 0;

    auto& a = audioSide;
    a.wasOn = true;
    a.firCoeffs = zeroed(maxDirectTaps);
    a.firReversed = zeroed(maxDirectTaps);
    a.ringLowL = zeroed(2 * lowTaps);
    a.ringLowR = zeroed(2 * lowTaps);
    a.ringHighL = zeroed(2 * highTaps);
    a.ringHighR = zeroed(2 * highTaps);

    auto& r = responseSide;
    r.rawImpulse = zeroed(impulseLength);
    r.scaledImpulse = zeroed(impulseLength);
    r.impulse = zeroed(impulseLength);
    r.workBuffer = zeroed(impulseLength);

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
    audio().channelsIdentical = true;
}

void BasaltCabinet::resetBuffer()
{
    ProcessingGate::Ownership owner(gate);
    auto& a = audio();
    a.ringPos = 0;
    std::fill(a.ringLowL.get(), a.ringLowL.get() + 2 * lowTaps, 0.0f);
    std::fill(a.ringLowR.get(), a.ringLowR.get() + 2 * lowTaps, 0.0f);
    std::fill(a.ringHighL.get(), a.ringHighL.get() + 2 * highTaps, 0.0f);
    std::fill(a.ringHighR.get(), a.ringHighR.get() + 2 * highTaps, 0.0f);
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
    auto& a = audio();
    auto& r = response();
    std::fill(r.impulse.get(), r.impulse.get() + impulseLength, 0.0f);
    std::fill(r.scaledImpulse.get(), r.scaledImpulse.get() + impulseLength, 0.0f);
    std::fill(a.firCoeffs.get(), a.firCoeffs.get() + maxDirectTaps, 0.0f);
    std::fill(a.firReversed.get(), a.firReversed.get() + maxDirectTaps, 0.0f);
    r.forceReload = true;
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
    auto& a = audio();
    // The buffers are also created when a first call comes without grow: zeroing buffers that do
    // not exist yet would crash.
    if (grow || frames > a.dryCapacity)
    {
        a.dryL = zeroed(frames);
        a.dryR = zeroed(frames);
        a.dryCapacity = frames;
    }
    std::fill(a.dryL.get(), a.dryL.get() + frames, 0.0f);
    std::fill(a.dryR.get(), a.dryR.get() + frames, 0.0f);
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
    auto& a = audio();

    // Requests so far are superseded by this full recalculation, which reads the stored values;
    // one arriving from here on is kept and applied by the next block.
    pendingCalcs.store(0, std::memory_order_relaxed);
    loadRequested.store(false, std::memory_order_relaxed);

    const bool on = isOn.load(std::memory_order_relaxed);
    a.wasOn = on;
    fadeState.store(on ? FadeState::on : FadeState::bypassed, std::memory_order_release);
    a.wetGain = on ? 1.0f : 0.0f;
    a.dryGain = on ? 0.0f : 1.0f;
    a.fadeLength = fadeLengthForRate(sampleRate);
    a.fadeStep = 1.0f / static_cast<float>(a.fadeLength);
    applyOnOffTransition();
    calcImpulse();
}

void BasaltCabinet::applyOnOffTransition()
{
    auto& a = audio();
    const bool on = isOn.load(std::memory_order_relaxed);
    if (on != a.wasOn)
    {
        fadeState.store(on ? FadeState::fadingInFromDry : FadeState::fadingOutToDry, std::memory_order_release);
        a.wasOn = on;
    }
}

//==============================================================================
// The response side.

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

    auto& r = response();
    const int type = currentType.load(std::memory_order_relaxed);
    if (r.forceReload || type != r.loadedType)
    {
        if (const float* table = tableForType(type))
            std::copy(table, table + impulseLength, r.rawImpulse.get());
        else
            std::fill(r.rawImpulse.get(), r.rawImpulse.get() + impulseLength, 0.0f);
        r.forceReload = false;
        r.loadedType = type;
    }

    const float gain = type < offType ? typeGains[type] : 0.0f;
    const float* raw = r.rawImpulse.get();
    float* scaled = r.scaledImpulse.get();
    for (int i = 0; i < impulseLength; ++i)
        scaled[i] = raw[i] * gain;

    resampleIR();

    // Each engine loads the response from an offset equal to its block size (its latency).
    const float* loaded = r.impulse.get();
    auto load = [loaded](FFTConvolution& engine, int offset) {
        engine.loadImpulseA(loaded, offset);
        engine.loadImpulseB(loaded, offset);
    };
    const auto& plan = lowRate ? ZeroLatencyConvolution::lowRate : ZeroLatencyConvolution::highRate;
    load(lowRate ? smallLow : smallHigh, plan.smallBlock());
    load(lowRate ? largeLow : largeHigh, plan.largeBlock());

    impulseReady.store(HandOff::ready, std::memory_order_release);
}

void BasaltCabinet::resampleIR()
{
    auto& r = response();
    ResponseResampler::toRate(r.scaledImpulse.get(), r.impulse.get(), r.workBuffer.get(), impulseLength, sampleRate);
    float* out = r.impulse.get();
    for (int i = 0; i < impulseLength; ++i)
        out[i] *= 0.5f;
}

//==============================================================================
// The audio side.

void BasaltCabinet::applyPendingCalcs()
{
    const unsigned pending = pendingCalcs.exchange(0, std::memory_order_acquire);
    if ((pending & 1u) != 0)
        applyOnOffTransition();
    if ((pending & 2u) == 0)
        return;

    // Offline nothing waits for the service: the response is loaded here and activated by this
    // very block, unless another party has the turn (then the service loads it, as in real time).
    if (renderingOffline.load(std::memory_order_relaxed))
    {
        if (auto turn = gate.tryTurn())
        {
            loadResponse();
            return;
        }
    }
    loadRequested.store(true, std::memory_order_release);
}

bool BasaltCabinet::activateIfReady()
{
    HandOff expected = HandOff::ready;
    if (!impulseReady.compare_exchange_strong(expected, HandOff::activating, std::memory_order_acq_rel))
        return false;

    auto& a = audio();
    const auto& r = response();
    std::copy(r.impulse.get(), r.impulse.get() + maxDirectTaps, a.firCoeffs.get());
    const int taps = lowRate ? lowTaps : highTaps;
    std::reverse_copy(a.firCoeffs.get(), a.firCoeffs.get() + taps, a.firReversed.get());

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

void BasaltCabinet::convolveLeft(float* samples, int count)
{
    using namespace ZeroLatencyConvolution;
    auto& a = audio();
    if (lowRate)
        convolveMono<lowTaps>(samples, count, a.ringLowL.get(), a.ringPos, a.firReversed.get(), smallLow, largeLow,
                              outputGain);
    else
        convolveMono<highTaps>(samples, count, a.ringHighL.get(), a.ringPos, a.firReversed.get(), smallHigh,
                               largeHigh, outputGain);
}

void BasaltCabinet::processCabinet(float* samples, int count)
{
    activateIfReady();
    if (currentType.load(std::memory_order_relaxed) == offType)
        return;

    // Only the left channel's history moves on.
    audio().channelsIdentical = false;
    convolveLeft(samples, count);
}

void BasaltCabinet::processCabinet(float* left, float* right, int count)
{
    activateIfReady();
    if (currentType.load(std::memory_order_relaxed) == offType)
        return;

    auto& a = audio();
    if (a.channelsIdentical && std::memcmp(left, right, sizeof(float) * static_cast<size_t>(count)) == 0)
    {
        // Both channels would compute the same: the left one runs, the right one gets a copy.
        convolveLeft(left, count);
        std::copy(left, left + count, right);
        return;
    }
    if (a.channelsIdentical)
    {
        copyLeftHistoryToRight();
        a.channelsIdentical = false;
    }

    using namespace ZeroLatencyConvolution;
    if (lowRate)
        convolveStereo<lowTaps>(left, right, count, a.ringLowL.get(), a.ringLowR.get(), a.ringPos,
                                a.firReversed.get(), smallLow, largeLow, outputGain);
    else
        convolveStereo<highTaps>(left, right, count, a.ringHighL.get(), a.ringHighR.get(), a.ringPos,
                                 a.firReversed.get(), smallHigh, largeHigh, outputGain);
}

void BasaltCabinet::copyLeftHistoryToRight()
{
    auto& a = audio();
    std::copy(a.ringLowL.get(), a.ringLowL.get() + 2 * lowTaps, a.ringLowR.get());
    std::copy(a.ringHighL.get(), a.ringHighL.get() + 2 * highTaps, a.ringHighR.get());
    if (lowRate)
    {
        smallLow.copyLeftHistoryToRight();
        largeLow.copyLeftHistoryToRight();
    }
    else
    {
        smallHigh.copyLeftHistoryToRight();
        largeHigh.copyLeftHistoryToRight();
    }
}

void BasaltCabinet::clearHistory()
{
    auto& a = audio();
    std::fill(a.ringLowL.get(), a.ringLowL.get() + 2 * lowTaps, 0.0f);
    std::fill(a.ringLowR.get(), a.ringLowR.get() + 2 * lowTaps, 0.0f);
    std::fill(a.ringHighL.get(), a.ringHighL.get() + 2 * highTaps, 0.0f);
    std::fill(a.ringHighR.get(), a.ringHighR.get() + 2 * highTaps, 0.0f);
    smallLow.clearHistory();
    largeLow.clearHistory();
    smallHigh.clearHistory();
    largeHigh.clearHistory();
    a.channelsIdentical = true;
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

    const FadeState state = fadeState.load(std::memory_order_acquire);
    if (state == FadeState::bypassed)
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

    auto& a = audio();
    float* dry[2] = {a.dryL.get(), a.dryR.get()};
    if (state != FadeState::on)
        for (int c = 0; c < channels; ++c)
            std::copy(io[c], io[c] + count, dry[c]);

    runCabinet();

    if (!sane())
    {
        silence();
        clearHistory();
        return;
    }
    if (state == FadeState::on)
        return;

    const bool fadingIn = state == FadeState::fadingInFromDry;
    if (CrossFade::mix(io, dry, channels, count, a.wetGain, a.dryGain, a.fadeStep,
                       fadingIn ? CrossFade::Direction::in : CrossFade::Direction::out))
        fadeState.store(fadingIn ? FadeState::on : FadeState::bypassed, std::memory_order_release);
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
