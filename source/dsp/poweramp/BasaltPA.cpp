#include "dsp/poweramp/BasaltPA.h"

#include "data/TubeTables.h"
#include "dsp/BlockCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
struct ParameterRow
{
    const char* name;
    float defaultValue;
};

constexpr ParameterRow parameterTable[BasaltPA::numParams] = {
    { "OnBypass", 1.0f },
    { "Input Boost", 0.0f },
    { "Volume", 0.5f },
    { "Attenuation", 0.0f },
    { "Oversampling", 0.0f },
};

// Index of a four-way choice from its normalised value (index / 3). Values outside 0..1, which
// the processor never sends, count as the nearest end.
int choiceIndex(float value)
{
    const float v = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<int>(std::lround(3.0f * v));
}

// A cross-fade of the given duration at the module's rate, at least one sample long.
int fadeSamples(float samples)
{
    return std::max(1, static_cast<int>(samples));
}

int fadeSamples(double samples)
{
    return std::max(1, static_cast<int>(samples));
}

constexpr float onOffFadeSeconds = 0.0045f; // cross-fade to and from the dry signal
constexpr double cycleFadeSeconds = 0.25;   // fades to and from silence around a rebuild
constexpr float settleSeconds = 0.35f;      // silence run through the chain after a rebuild
} // namespace

BasaltPA::BasaltPA()
{
    name = "BasaltPA";
    allocateParameters(numParams);
    for (int i = 0; i < numParams; ++i)
        setParameter(i, getDefaultParameter(i));

    hasProcessed = false;
    settlePending = false;
    isReady = false;

    phaseInverterTable = std::make_unique<float[]>(static_cast<size_t>(tubeTableSize));
    std::copy(tablePhaseInverterData, tablePhaseInverterData + tubeTableSize, phaseInverterTable.get());
    powerTubeTable = std::make_unique<float[]>(static_cast<size_t>(tubeTableSize));
    std::copy(tablePowerTubeData, tablePowerTubeData + tubeTableSize, powerTubeTable.get());

    // Both push-pull pairs read the one copy of the output-tube curve.
    chainSide.stages.installTubeTables(phaseInverterTable.get(), powerTubeTable.get());

    reset();
}

BasaltPA::~BasaltPA()
{
    // Nothing of this module runs on the service thread after this.
    service.stop();
}

//==============================================================================
// Owner side: each operation holds the gate's Ownership (nested ones just count).

void BasaltPA::setSampleRate(float rate)
{
    ProcessingGate::Ownership owner(gate);
    auto& c = chain();
    sampleRate = rate;
    c.boostGain.setSampleRate(rate);
    c.volumeGain.setSampleRate(rate);
    c.stages.setSampleRate(rate);
    c.attenGain.setSampleRate(rate);
}

void BasaltPA::resetBuffer()
{
    ProcessingGate::Ownership owner(gate);
    clearHistory();
}

void BasaltPA::clearHistory()
{
    auto& c = chain();
    c.boostGain.resetBuffer();
    c.volumeGain.resetBuffer();
    c.stages.resetBuffer();
    c.attenGain.resetBuffer();
}

void BasaltPA::resetBufferASync()
{
    clearHistory();
    if (hasProcessed.load(std::memory_order_relaxed))
        handOver(chain().rebuildDue ? HandOver::rebuild : HandOver::settle, false);
}

void BasaltPA::resetCoeffs()
{
    ProcessingGate::Ownership owner(gate);
    auto& c = chain();
    c.appliedOversampling = -1;
    c.boostGain.resetCoeffs();
    c.volumeGain.resetCoeffs();
    c.stages.resetCoeffs();
    c.attenGain.resetCoeffs();
}

void BasaltPA::calc()
{
    ProcessingGate::Ownership owner(gate);
    auto& c = chain();
    applyOnOff();
    c.boostGain.calc();
    c.volumeGain.calc();
    c.attenGain.calc();
    rebuild(false);
}

//==============================================================================
// Any thread that may set parameters (the audio thread, an owner): atomic stores only.
void BasaltPA::setParameter(int index, float value)
{
    if (index < 0 || index >= numParams)
        return;

    storeParameter(index, value);
    // The gains' targets are atomics of their own (SmoothVolumeFx::setValue): set directly, not
    // through the checked chain() of whoever holds the chain.
    switch (index)
    {
        case 0:
            isOn.store(value >= 0.5f, std::memory_order_relaxed);
            break;
        case 1:
        {
            // "OFF", "+6 dB", "+12 dB", "+24 dB": gains 1, 2, 4 and 8 (the last is about +18 dB).
            const int factor = 1 << choiceIndex(value);
            boostFactor.store(factor, std::memory_order_relaxed);
            chainSide.boostGain.setValue(static_cast<float>(factor));
            break;
        }
        case 2:
            chainSide.volumeGain.setValue(2.0f * value);
            break;
        case 3:
            chainSide.attenGain.setValue(1.0f - value);
            break;
        case 4:
            requestedOversampling.store(choiceIndex(value), std::memory_order_relaxed);
            break;
        default:
            break;
    }
}

void BasaltPA::calcParameter(int index)
{
    if (index >= 0 && index < numParams)
        pendingCalcs.fetch_or(1u << index, std::memory_order_release);
}

float BasaltPA::getDefaultParameter(int index)
{
    return index >= 0 && index < numParams ? parameterTable[index].defaultValue : 0.0f;
}

const char* BasaltPA::getParameterName(int index)
{
    return index >= 0 && index < numParams ? parameterTable[index].name : "";
}

void BasaltPA::setExpectedSampleFrame(int frames, bool grow)
{
    ProcessingGate::Ownership owner(gate);
    expectedSampleFrame = frames;
    resizeDryBuffers(frames, grow);
}

void BasaltPA::changeBufferSize(int frames, bool grow)
{
    ProcessingGate::Ownership owner(gate);
    resizeDryBuffers(frames, grow);
}

void BasaltPA::resizeDryBuffers(int frames, bool grow)
{
    auto& c = chain();
    const int size = std::max(0, frames);
    // A size beyond the buffers is always reallocated, whatever the caller says, so that the
    // clearing below and the block copies stay inside them.
    if (grow || size > c.dryCapacity)
    {
        c.dryL = std::make_unique<float[]>(static_cast<size_t>(std::max(1, size)));
        c.dryR = std::make_unique<float[]>(static_cast<size_t>(std::max(1, size)));
        c.dryCapacity = size;
    }
    std::fill(c.dryL.get(), c.dryL.get() + size, 0.0f);
    std::fill(c.dryR.get(), c.dryR.get() + size, 0.0f);
}

void BasaltPA::forceCalcParams()
{
    ProcessingGate::Ownership owner(gate);
    auto& c = chain();

    // Everything asked for so far is superseded by this full recalculation, which reads the
    // stored values below. A request arriving from here on (automation during a program change)
    // is kept and applied by the next block. appliedOversampling stays as resetCoeffs() left it,
    // so the next oversampling choice runs a full cycle.
    pendingCalcs.store(0, std::memory_order_relaxed);
    recalcRequested.store(false, std::memory_order_relaxed);
    settlePending.store(false, std::memory_order_relaxed);

    for (int i = 0; i < numParams; ++i)
        setParameter(i, getParameter(i));

    rebuild(false);

    const bool on = isOn.load(std::memory_order_relaxed);
    c.wasOn = on;
    fadeState.store(on ? FadeState::on : FadeState::bypassed, std::memory_order_relaxed);
    c.wetGain = on ? 1.0f : 0.0f;
    c.dryGain = on ? 0.0f : 1.0f;
    parkedSilent.store(false, std::memory_order_relaxed);
}

//==============================================================================
void BasaltPA::calcOversampling()
{
    ProcessingGate::Ownership owner(gate);
    rebuild(false);
}

int BasaltPA::rebuild(bool fromDry)
{
    // From here to the end the chain is the caller's.
    isReady.store(false, std::memory_order_relaxed);
    auto& c = chain();

    c.boostGain.forceCalcParams();
    c.volumeGain.forceCalcParams();
    // The newest request: automation goes on while the chain is away.
    const int index = requestedOversampling.load(std::memory_order_relaxed);
    c.stages.setNumOfOversampling(index);
    c.stages.recalcOversamplingCoeffs();
    c.attenGain.forceCalcParams();

    settle();

    const bool on = isOn.load(std::memory_order_relaxed);
    c.wasOn = on;
    if (on && fromDry)
    {
        // Built while the dry signal passed: fade in from it, as when switched on.
        setOnOffFadeLength();
        fadeState.store(FadeState::fadingInFromDry, std::memory_order_relaxed);
    }
    else
    {
        setCycleFadeLength();
        fadeState.store(on ? FadeState::fadingInFromSilence : FadeState::bypassed, std::memory_order_relaxed);
    }
    c.wetGain = 0.0f;
    c.dryGain = 1.0f;
    c.rebuildDue = false;
    recalcRequested.store(false, std::memory_order_relaxed);

    // Publishes the rebuilt chain and the fade state to the audio thread.
    isReady.store(true, std::memory_order_release);
    return index;
}

void BasaltPA::rebuildForChange(bool fromDry)
{
    // The cycle was started for an older request when automation went on meanwhile; what the
    // chain now runs is what later requests are compared with, or a change back to the older
    // factor would look like no change at all.
    const int built = rebuild(fromDry);
    chain().appliedOversampling = built;
}

void BasaltPA::timerCallback()
{
    if (!recalcRequested.load(std::memory_order_relaxed) && !settlePending.load(std::memory_order_relaxed))
        return;

    // A full recalculation that got the turn first has cleared the request meanwhile.
    ProcessingGate::Ownership owner(gate);
    if (recalcRequested.exchange(false, std::memory_order_acquire))
    {
        settlePending.store(false, std::memory_order_relaxed);
        // Handed over from silence (a fade to silence for the change) or from bypass.
        rebuildForChange(!parkedSilent.load(std::memory_order_relaxed));
        return;
    }

    if (settlePending.exchange(false, std::memory_order_acquire))
    {
        settle();
        isReady.store(true, std::memory_order_release);
    }
}

void BasaltPA::settle()
{
    // Threads other than the audio thread do not flush denormals by themselves.
    juce::ScopedNoDenormals noDenormals;
    auto& c = chain();

    const int frames = static_cast<int>(settleSeconds * sampleRate);
    c.stages.processSilence(frames);

    // The settled chain, for the audio thread to go back to after a bad block.
    c.stages.saveSignalState(c.restState);
    c.restStateValid = true;
}

void BasaltPA::setOnOffFadeLength()
{
    auto& c = chain();
    // 4.5 ms; the product in single precision (215 samples at 48 kHz, where it is 215.99998).
    c.fadeLength = fadeSamples(sampleRate * onOffFadeSeconds);
    c.fadeStep = 1.0f / static_cast<float>(c.fadeLength);
}

void BasaltPA::setCycleFadeLength()
{
    auto& c = chain();
    c.fadeLength = fadeSamples(static_cast<double>(sampleRate) * cycleFadeSeconds);
    c.fadeStep = 1.0f / static_cast<float>(c.fadeLength);
}

//==============================================================================
// Audio thread.

bool BasaltPA::handOver(HandOver kind, bool silent)
{
    parkedSilent.store(silent, std::memory_order_relaxed);

    // Offline nothing waits for the service: the work is done here, unless another party has the
    // turn (then, as in real time, the service takes it over). The turn keeps the chain this
    // thread's while it is not ready.
    if (renderingOffline.load(std::memory_order_relaxed))
    {
        if (auto turn = gate.tryTurn())
        {
            isReady.store(false, std::memory_order_relaxed);
            if (kind == HandOver::rebuild)
            {
                rebuildForChange(!silent);
            }
            else
            {
                settle();
                isReady.store(true, std::memory_order_relaxed);
            }
            parkedSilent.store(false, std::memory_order_relaxed);
            return true;
        }
    }

    isReady.store(false, std::memory_order_relaxed);
    // Publishes the chain (and everything the audio thread wrote) to the service.
    if (kind == HandOver::rebuild)
        recalcRequested.store(true, std::memory_order_release);
    else
        settlePending.store(true, std::memory_order_release);
    return false;
}

void BasaltPA::applyPendingCalcs()
{
    const unsigned pending = pendingCalcs.exchange(0, std::memory_order_acquire);
    if (pending == 0)
        return;

    auto& c = chain();
    if ((pending & 1u) != 0)
        applyOnOff();
    if ((pending & 2u) != 0)
        c.boostGain.calc();
    if ((pending & 4u) != 0)
        c.volumeGain.calc();
    if ((pending & 8u) != 0)
        c.attenGain.calc();
    if ((pending & 16u) != 0)
        applyOversamplingChange();
}

void BasaltPA::applyOnOff()
{
    auto& c = chain();
    const bool on = isOn.load(std::memory_order_relaxed);
    if (on == c.wasOn)
        return;

    c.wasOn = on;
    // Switched back on while fading to the dry signal for a factor change: that fade goes on, the
    // change is built once bypassed and the rebuild fades in from the dry signal.
    if (on && c.rebuildDue && fadeState.load(std::memory_order_relaxed) == FadeState::fadingOutToDry)
        return;

    setOnOffFadeLength();
    // The cross-fade gains stay where they are: a fade reversed half-way continues from there.
    fadeState.store(on ? FadeState::fadingInFromDry : FadeState::fadingOutToDry, std::memory_order_relaxed);
}

void BasaltPA::applyOversamplingChange()
{
    auto& c = chain();
    const int requested = requestedOversampling.load(std::memory_order_relaxed);
    if (c.appliedOversampling == requested)
        return;

    // The rebuild is asked for once the chain is silent or bypassed.
    c.rebuildDue = true;
    const FadeState state = fadeState.load(std::memory_order_relaxed);
    if (state == FadeState::fadingInFromDry || state == FadeState::fadingOutToDry)
    {
        // The dry signal is part of the output: fade to it from the gains reached and build while
        // bypassed, instead of dropping it for a fade to silence.
        fadeState.store(FadeState::fadingOutToDry, std::memory_order_relaxed);
    }
    else if (c.wasOn)
    {
        // Fade the processed signal to silence; a fade against silence already running (a change
        // during a change) continues from the gains reached.
        if (state == FadeState::on)
        {
            c.wetGain = 1.0f;
            c.dryGain = 0.0f;
        }
        fadeState.store(FadeState::fadingOutToSilence, std::memory_order_relaxed);
    }
    setCycleFadeLength();
    c.appliedOversampling = requested;
}

void BasaltPA::process(float* samples, int count)
{
    float* io[1] = { samples };
    runBlock<1>(io, count);
}

void BasaltPA::process(float* left, float* right, int count)
{
    float* io[2] = { left, right };
    runBlock<2>(io, count);
}

template <int channels>
void BasaltPA::runBlock(float* const* io, int count)
{
    hasProcessed.store(true, std::memory_order_relaxed);
    if (count <= 0)
        return;

    auto clear = [&](float* const* buffers) {
        for (int ch = 0; ch < channels; ++ch)
            std::fill(buffers[ch], buffers[ch] + count, 0.0f);
    };

    // The chain is with the service or an owner (or not calculated yet): leave it alone. Silent
    // while a rebuild waited for from silence runs, untouched otherwise.
    ProcessingGate::Block block(gate);
    if (!block || !isReady.load(std::memory_order_acquire))
    {
        if (parkedSilent.load(std::memory_order_relaxed))
            clear(io);
        return;
    }
    parkedSilent.store(false, std::memory_order_relaxed);

    applyPendingCalcs();

    FadeState state = fadeState.load(std::memory_order_relaxed);
    if (state == FadeState::silent)
    {
        if (!handOver(HandOver::rebuild, true))
        {
            clear(io);
            return;
        }
        state = fadeState.load(std::memory_order_relaxed);
    }

    if (count > expectedSampleFrame)
    {
        expectedSampleFrame = count;
        resizeDryBuffers(count, true);
    }

    if (state == FadeState::bypassed)
    {
        // Bypassed: a factor change can be built now (offline: at once, and the block goes on
        // with the state the rebuild left).
        if (!chain().rebuildDue || !handOver(HandOver::rebuild, false))
            return;
        state = fadeState.load(std::memory_order_relaxed);
        if (state == FadeState::bypassed)
            return;
    }

    auto& c = chain();

    // A sample no filter recovers from by itself (not a number, infinite, absurdly loud) would
    // stay in the chain's history for good: this block is silent instead and the chain goes back
    // to its settled state, so that the next block plays normally.
    auto sane = [&] { return BlockCheck::isSane(io, channels, count); };
    auto silenceAndRecover = [&] {
        clear(io);
        if (c.restStateValid)
            c.stages.restoreSignalState(c.restState);
        else
            c.stages.resetBuffer();
    };
    if (!sane())
    {
        silenceAndRecover();
        return;
    }

    float* dry[2] = { c.dryL.get(), c.dryR.get() };
    const bool againstDry = state == FadeState::fadingInFromDry || state == FadeState::fadingOutToDry;
    const bool againstSilence = state == FadeState::fadingInFromSilence || state == FadeState::fadingOutToSilence;
    if (againstDry)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::copy(io[ch], io[ch] + count, dry[ch]);
    }
    else if (againstSilence)
    {
        clear(dry);
    }

    if constexpr (channels == 2)
    {
        c.boostGain.process(io[0], io[1], count);
        c.volumeGain.process(io[0], io[1], count);
        c.stages.process(io[0], io[1], count);
        c.attenGain.process(io[0], io[1], count);
    }
    else
    {
        c.boostGain.process(io[0], count);
        c.volumeGain.process(io[0], count);
        c.stages.process(io[0], count);
        c.attenGain.process(io[0], count);
    }

    if (!sane())
    {
        silenceAndRecover();
        return;
    }

    if (state == FadeState::on)
        return;

    const bool fadingIn = state == FadeState::fadingInFromDry || state == FadeState::fadingInFromSilence;
    const bool done = CrossFade::mix(io, dry, channels, count, c.wetGain, c.dryGain, c.fadeStep,
                                     fadingIn ? CrossFade::Direction::in : CrossFade::Direction::out);
    if (!done)
        return;

    if (fadingIn)
    {
        fadeState.store(FadeState::on, std::memory_order_relaxed);
        return;
    }
    if (state == FadeState::fadingOutToSilence)
    {
        fadeState.store(FadeState::silent, std::memory_order_relaxed);
        return;
    }

    // Bypass reached: clear the chain's history and let the service settle it (or build a factor
    // change that waited for the bypass).
    fadeState.store(FadeState::bypassed, std::memory_order_relaxed);
    resetBufferASync();
}
