/*
 * Runs the power-amp stages once per oversampled sample. For each block, every stage's per-channel
 * state is copied into a local Lane, and the oversampling rings into Histories; both are written
 * back afterwards. process(), dummyProcess() and processSilence() choose a kernel. A single
 * channel is copied to both while the channels stay bit-identical; otherwise SSE2 lanes are used
 * when the filters are loaded, and a DoublePair when they are not. runBlock then picks a runFrames
 * instance from the oversampling factor and from whether pair B is in step with pair A, in which
 * case pair B is skipped and copied afterwards.
 */
#include "dsp/poweramp/BasaltAllStages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

using Lanes::sameBits;

// With a two-lane V, each Ring<V> holds both channels' histories side by side: loadLane joins
// preL/preR into it and storeLane splits it back.
template <class V>
struct BasaltAllStages::Histories
{
    OversamplingBase2::Ring<V> pre, post; // interpolation and anti-alias filters
};

// Both pairs get identical settings here, which pairsAgree() requires before it lets the
// sharedPair kernel skip pair B.
BasaltAllStages::BasaltAllStages()
{
    configurePair(tubesA);
    configurePair(tubesB);
    transformer.setZsZp(transformerZsZp);
    reset();
}

void BasaltAllStages::configurePair(TubePP1SagBias& pair)
{
    pair.setFixedBias(powerTubeFixedBias);
    pair.setBiasRange(powerTubeBiasRange);
    pair.setMaxRect(powerTubeMaxRect);
    pair.setBias(powerTubeBias);
    pair.setSag(powerTubeSag);
}

// Every member gets the host rate. recalcOversamplingCoeffs() later moves the linear filters to
// the oversampled rate, so until it runs they filter at the host rate.
void BasaltAllStages::setSampleRate(float fs)
{
    sampleRate = fs;
    hpIn.setSampleRate(fs);
    piReader.setSampleRate(fs);
    piLowpass.setSampleRate(fs);
    piHighpass.setSampleRate(fs);
    tubesA.setSampleRate(fs);
    tubesB.setSampleRate(fs);
    lowpassA.setSampleRate(fs);
    lowpassB.setSampleRate(fs);
    transformer.setSampleRate(fs);
    feedback.setSampleRate(fs);
    dcBlock.setSampleRate(fs);
    setOversamplingSampleRate(fs);
}

// Zeroing every state value leaves both channels and both pairs alike, which is why
// channelsIdentical can become true again here.
void BasaltAllStages::resetBuffer()
{
    feedbackL = 0.0;
    feedbackR = 0.0;
    hpIn.resetBuffer();
    piLowpass.resetBuffer();
    piHighpass.resetBuffer();
    tubesA.resetBuffer();
    tubesB.resetBuffer();
    lowpassA.resetBuffer();
    lowpassB.resetBuffer();
    transformer.resetBuffer();
    feedback.resetBuffer();
    dcBlock.resetBuffer();
    resetOversamplingBuffer();
    channelsIdentical = true;
}

void BasaltAllStages::resetCoeffs()
{
    // The tube reader has no coefficients and the transformer keeps its gains (it recalculates
    // only when its processing rate changes).
    hpIn.resetCoeffs();
    piHighpass.resetCoeffs();
    piLowpass.resetCoeffs();
    tubesA.resetCoeffs();
    tubesB.resetCoeffs();
    lowpassA.resetCoeffs();
    lowpassB.resetCoeffs();
    feedback.resetCoeffs();
    dcBlock.resetCoeffs();
    resetOversamplingCoeffs();
}

// The corners are set before each member's calc() so that the coefficients are computed from them
// at the rate each member already has.
void BasaltAllStages::calc()
{
    hpIn.setFrequency(couplingHz);
    piLowpass.setFrequency(bandwidthHz);
    piHighpass.setFrequency(couplingHz);
    lowpassA.setFrequency(bandwidthHz);
    lowpassB.setFrequency(bandwidthHz);
    dcBlock.setFrequency(dcBlockHz);

    hpIn.calc();
    piReader.calc();
    piLowpass.calc();
    piHighpass.calc();
    tubesA.calc();
    tubesB.calc();
    lowpassA.calc();
    lowpassB.calc();
    transformer.calc();
    feedback.calc();
    dcBlock.calc();
}

void BasaltAllStages::recalcOversamplingCoeffs()
{
    // Runs before oversampledRate and numOfOversampling are read below, so the members get its
    // result.
    calcOversampling();

    // The linear filters run at the oversampled rate directly.
    const float rate = oversampledRate;
    hpIn.setSampleRate(rate);
    piLowpass.setSampleRate(rate);
    piHighpass.setSampleRate(rate);
    lowpassA.setSampleRate(rate);
    lowpassB.setSampleRate(rate);
    feedback.setSampleRate(rate);
    dcBlock.setSampleRate(rate);

    // The tube and transformer stages keep the host rate and derive the processing rate from the
    // index themselves.
    const int index = numOfOversampling;
    piReader.setOversampling(index);
    tubesA.setOversampling(index);
    tubesB.setOversampling(index);
    transformer.setOversampling(index);

    OversamplingBase2::recalcOversamplingCoeffs();

    // History from the previous rate and factor would not match the new coefficients, so it is
    // cleared; calc() then recomputes every member for its new rate.
    resetBuffer();
    calc();
}

// Settings and lowpass coefficients are checked first. Then each pair-B value is compared bit for
// bit with its pair-A twin in both channels, so the shortcut only runs when it reproduces the same
// doubles.
bool BasaltAllStages::pairsAgree() const
{
    if (!tubesB.hasSettingsOf(tubesA) || !lowpassB.hasCoefficientsOf(lowpassA))
        return false;
    Lane<DoublePair> lane;
    // The members are gathered into a DoublePair lane so that the macro can address each value and
    // its twin by field name.
    forEachSignalValue<DoublePair>(*this, [&lane](auto field, double left, double right) {
        lane.*field = DoublePair(left, right);
    });
    bool inStep = true;
#define BASALT_IGNORE_VALUE(field, left, right)
#define BASALT_COMPARE_PAIR_B_VALUE(field, left, right, twin)                                         \
    inStep = inStep && sameBits(lane.field.l, lane.twin.l) && sameBits(lane.field.r, lane.twin.r);
    BASALT_CHAIN_SIGNAL_VALUES(BASALT_IGNORE_VALUE, BASALT_COMPARE_PAIR_B_VALUE)
#undef BASALT_IGNORE_VALUE
#undef BASALT_COMPARE_PAIR_B_VALUE
    return inStep;
}

// After a shared run only pair A's fields have advanced. Copying them keeps the stored pair-B
// members equal to pair A, so the next pairsAgree() still holds.
template <class V>
void BasaltAllStages::copyPairAToPairB(Lane<V>& lane)
{
#define BASALT_IGNORE_VALUE(field, left, right)
#define BASALT_COPY_PAIR_B_VALUE(field, left, right, twin) lane.field = lane.twin;
    BASALT_CHAIN_SIGNAL_VALUES(BASALT_IGNORE_VALUE, BASALT_COPY_PAIR_B_VALUE)
#undef BASALT_IGNORE_VALUE
#undef BASALT_COPY_PAIR_B_VALUE
}

// The rings are moved only while the filters are loaded; at 1x they are bypassed and left
// untouched. The mono kernel takes only the left rings.
template <class V>
void BasaltAllStages::loadLane(Lane<V>& lane, Histories<V>& histories) const
{
    forEachSignalValue<V>(*this, [&lane](auto field, double left, double right) {
        lane.*field = Lanes::fromChannels<V>(left, right);
    });
    if (!filtersInUse())
        return;
    if constexpr (std::is_same_v<V, double>)
    {
        histories.pre = preL;
        histories.post = postL;
    }
    else
    {
        joinLanes(preL, preR, histories.pre);
        joinLanes(postL, postR, histories.post);
    }
}

// The inverse of loadLane. With V = double only the left-channel members receive the block's
// state; runBlock copies them to the right when asked.
template <class V>
void BasaltAllStages::storeLane(const Lane<V>& lane, const Histories<V>& histories)
{
    forEachSignalValue<V>(*this, [&lane](auto field, double& left, double& right) {
        Lanes::toChannels(lane.*field, left, right);
    });
    if (!filtersInUse())
        return;
    if constexpr (std::is_same_v<V, double>)
    {
        // The casts assign just the Ring<double> part of preL and postL.
        static_cast<Ring<double>&>(preL) = histories.pre;
        static_cast<Ring<double>&>(postL) = histories.post;
    }
    else
    {
        splitLanes(histories.pre, preL, preR);
        splitLanes(histories.post, postL, postR);
    }
}

// Const: all state moves through lane and h and is written back by the caller's storeLane.
template <class V, int factor, bool sharedPair>
BASALT_INLINE void BasaltAllStages::runFrames(Lane<V>& lane, Histories<V>& h, double* left, double* right,
                                              int count) const
{
    using Lanes::splat;
    // The state in a local copy: the output stores cannot reach it, so the compiler may keep it
    // in registers.
    Lane<V> s = lane;
    // The transformer's output gain, once per block rather than per oversampled sample.
    const V transformerGain = splat<V>(transformer.outGain * transformer.zsZp);

    // One oversampled sample from the interpolation filter's output on through every stage; both
    // channels at once for StereoLanes, in the order of operations of the scalar stages.
    auto stages = [&](V x) BASALT_ALWAYS_INLINE_LAMBDA {
        x = hpIn.highpassStep(x, s.hpIn);
        // s.feedback is the previous oversampled sample's filtered output, so each sample needs
        // only values already computed.
        x = x - s.feedback;
        x = piReader.lookup(x);
        x = piLowpass.lowpassStep(x, s.piLowpass);
        x = piHighpass.highpassStep(x, s.piHighpass);
        if constexpr (sharedPair)
        {
            // Pair B and its lowpass would compute exactly what pair A and its lowpass compute;
            // the transformer takes their sum x + x as 2 x.
            x = tubesA.step(x, s.envA, s.smoothA, s.sagA);
            x = lowpassA.lowpassStep(x, s.lowpassA);
            x = transformer.template step<V, true>(x, s.flux);
        }
        else
        {
            V c = x;
            x = tubesA.step(x, s.envA, s.smoothA, s.sagA);
            c = tubesB.step(c, s.envB, s.smoothB, s.sagB);
            x = lowpassA.lowpassStep(x, s.lowpassA);
            c = lowpassB.lowpassStep(c, s.lowpassB);
            x = c + x;
            x = transformer.step(x, s.flux);
        }
        x = transformerGain * x;
        // Filtered, the transformer output waits for the next oversampled sample.
        s.feedback = feedback.step(x, s.fbX1, s.fbX2, s.fbY1, s.fbY2);
        x = dcBlock.highpassStep(x, s.dcBlock);
        // Factor 0 decides at run time whether the anti-alias filter runs; factor 1 never filters,
        // and factors 2, 4 and 8 always do.
        if constexpr (factor == 0)
        {
            if (oversamplingActive)
                x = filter(x, h.post);
        }
        else if constexpr (factor != 1)
        {
            x = filter(x, h.post);
        }
        return x;
    };

    for (int i = 0; i < count; ++i)
    {
        V x;
        if constexpr (std::is_same_v<V, double>)
            x = left[i];
        else
            x = V(left[i], right[i]);
        V y;
        // No inserted zeros, so one pass of the stages per frame.
        if constexpr (factor == 1)
        {
            y = stages(x);
        }
        else if constexpr (factor == 0)
        {
            // A state the chain never sets up itself (filters off with a factor above 1): the
            // plain per-sample loop.
            const int n = 1 << currentOversampling;
            V first = x;
            if (oversamplingActive)
                first = filter(first, h.pre);
            y = stages(first);
            // The outputs for k >= 1 are dropped, which is the decimation, but each call still
            // advances every stage's state and the rings.
            for (int k = 1; k < n; ++k)
            {
                V zero = splat<V>(0.0);
                if (oversamplingActive)
                    zero = filter(zero, h.pre);
                stages(zero);
            }
        }
        else
        {
            // The frame's input followed by factor - 1 zeros through the interpolation filter,
            // whose numerators need only the frame inputs.
            V numerators[static_cast<std::size_t>(factor)];
            // numerators[k] belongs to the k-th stuffed sample. Each recursion call advances h.pre
            // once, so they must run in this order: x first, then factor - 1 zeros.
            stuffedNumerators<factor>(x, h.pre, numerators);
            y = stages(recursion(numerators[0], x, h.pre));
            for (int k = 1; k < factor; ++k)
                stages(recursion(numerators[k], splat<V>(0.0), h.pre));
        }
        if constexpr (std::is_same_v<V, double>)
        {
            left[i] = y;
        }
        else
        {
            left[i] = y.left();
            right[i] = y.right();
        }
    }
    // The state is written back only once, after the whole block.
    lane = s;
}

// pairsAgree() is evaluated once, so the whole block runs with or without pair B.
template <class V>
void BasaltAllStages::runBlock(double* left, double* right, int count, bool bothChannels)
{
    Lane<V> lane;
    Histories<V> histories;
    loadLane(lane, histories);
    const bool shared = pairsAgree();
    // The factor as a constant of the loop: 1 without filters, 2, 4 and 8 with them.
    const int factor = !oversamplingActive && currentOversampling == 0 ? 1
                       : oversamplingActive && currentOversampling >= 1 ? 1 << currentOversampling
                                                                         : 0;
    auto run = [&](auto sharedPair) {
        // The flag travels as a std::integral_constant type so that it can become a template
        // argument.
        constexpr bool sharedValue = decltype(sharedPair)::value;
        switch (factor)
        {
            case 1: runFrames<V, 1, sharedValue>(lane, histories, left, right, count); break;
            case 2: runFrames<V, 2, sharedValue>(lane, histories, left, right, count); break;
            case 4: runFrames<V, 4, sharedValue>(lane, histories, left, right, count); break;
            case 8: runFrames<V, 8, sharedValue>(lane, histories, left, right, count); break;
            default: runFrames<V, 0, sharedValue>(lane, histories, left, right, count); break;
        }
    };
    if (shared)
        run(std::true_type());
    else
        run(std::false_type());

    // Needed only after a shared run; otherwise pair B advanced on its own.
    if (shared)
        copyPairAToPairB(lane);
    storeLane(lane, histories);
    if (bothChannels)
        copyLeftStateToRight();
}

// Keeps both channels' states equal, which the channelsIdentical shortcut relies on.
void BasaltAllStages::copyLeftStateToRight()
{
    forEachSignalValue<double>(*this, [](auto, double& left, double& right) { right = left; });
    if (filtersInUse())
    {
        preR = preL;
        postR = postL;
    }
}

template <class V>
void BasaltAllStages::processFloats(float* left, float* right, int count, bool bothChannels)
{
    // Each host sample is multiplied by the factor (the inserted zeros take the rest of its
    // energy) and widened to double; the chain runs on chunks of doubles.
    const double gain = static_cast<double>(1 << currentOversampling);
    constexpr int chunk = 256;
    double l[chunk], r[chunk];
    const bool stereo = !std::is_same_v<V, double>;
    // Chunks of 256 doubles on the stack: a count of 600 runs as 256, 256 and 88. A count of zero
    // runs nothing.
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min(chunk, count - start);
        for (int i = 0; i < n; ++i)
            l[i] = static_cast<double>(left[start + i]) * gain;
        if (stereo)
            for (int i = 0; i < n; ++i)
                r[i] = static_cast<double>(right[start + i]) * gain;
        // The mono kernel gets a null right pointer and never reads r.
        runBlock<V>(l, stereo ? r : nullptr, n, bothChannels);
        for (int i = 0; i < n; ++i)
            left[start + i] = static_cast<float>(l[i]);
        if (stereo)
            for (int i = 0; i < n; ++i)
                right[start + i] = static_cast<float>(r[i]);
    }
}

void BasaltAllStages::process(float* samples, int count)
{
    // An index outside 0..3 or an empty block leaves the samples unchanged.
    if (currentOversampling < 0 || currentOversampling > 3 || count <= 0)
        return;

    // Only the left channel's state moves on.
    channelsIdentical = false;
    processFloats<double>(samples, nullptr, count, false);
}

void BasaltAllStages::process(float* left, float* right, int count)
{
    if (currentOversampling < 0 || currentOversampling > 3 || count <= 0)
        return;

    // memcmp compares bytes, so -0.0 against 0.0 counts as different and falls through to the
    // two-channel kernels.
    if (channelsIdentical && std::memcmp(left, right, static_cast<size_t>(count) * sizeof(float)) == 0)
    {
        processFloats<double>(left, nullptr, count, true);
        // The mono run only wrote left; the right output is its copy.
        std::copy(left, left + count, right);
        return;
    }
    channelsIdentical = false;
    if (stereoInLanes())
        processFloats<StereoLanes>(left, right, count, false);
    else
        processFloats<DoublePair>(left, right, count, false);
}

// The same checks as process(float*, float*, int), applied to one frame of doubles: the factor
// gain is applied in place, and sameBits takes the place of memcmp.
void BasaltAllStages::dummyProcess(double& l, double& r)
{
    if (currentOversampling < 0 || currentOversampling > 3)
        return;

    const double gain = static_cast<double>(1 << currentOversampling);
    l *= gain;
    r *= gain;
    if (channelsIdentical && sameBits(l, r))
    {
        runBlock<double>(&l, nullptr, 1, true);
        r = l;
        return;
    }
    channelsIdentical = false;
    if (stereoInLanes())
        runBlock<StereoLanes>(&l, &r, 1, false);
    else
        runBlock<DoublePair>(&l, &r, 1, false);
}

// No gain is applied, because zero times the factor is zero. runBlock writes in place, so each
// chunk is refilled with zeros. A count of zero or less runs nothing.
void BasaltAllStages::processSilence(int frames)
{
    if (currentOversampling < 0 || currentOversampling > 3)
        return;

    constexpr int chunk = 256;
    double l[chunk], r[chunk];
    for (int start = 0; start < frames; start += chunk)
    {
        const int n = std::min(chunk, frames - start);
        std::fill(l, l + n, 0.0);
        // Only l is used on this path; r is neither filled nor read.
        if (channelsIdentical)
        {
            runBlock<double>(l, nullptr, n, true);
        }
        else
        {
            std::fill(r, r + n, 0.0);
            if (stereoInLanes())
                runBlock<StereoLanes>(l, r, n, false);
            else
                runBlock<DoublePair>(l, r, n, false);
        }
    }
}

// Both channels' rings are saved whether or not the filters are in use.
void BasaltAllStages::saveSignalState(SignalState& state) const
{
    forEachSignalValue<DoublePair>(*this, [&state](auto field, double left, double right) {
        state.values.*field = DoublePair(left, right);
    });
    state.pre[0] = preL;
    state.pre[1] = preR;
    state.post[0] = postL;
    state.post[1] = postR;
    state.channelsIdentical = channelsIdentical;
}

// Restoring channelsIdentical together with the values keeps the kernel choice consistent with the
// restored channels.
void BasaltAllStages::restoreSignalState(const SignalState& state)
{
    forEachSignalValue<DoublePair>(*this, [&state](auto field, double& left, double& right) {
        left = (state.values.*field).l;
        right = (state.values.*field).r;
    });
    preL = state.pre[0];
    preR = state.pre[1];
    postL = state.post[0];
    postR = state.post[1];
    channelsIdentical = state.channelsIdentical;
}
