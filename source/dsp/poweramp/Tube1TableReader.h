#pragma once

#include "dsp/ModuleBase.h"
#include "dsp/StereoLanes.h"
#include "dsp/poweramp/EffectiveOversampling.h"

#include <vector>

// A tube stage as a static transfer curve: plate voltage (V) as a function of grid voltage (V),
// sampled uniformly from minIn to maxIn, read by linear interpolation and clamped to the end
// entries outside that range. No signal history.
//
// The table is borrowed: the owner keeps it alive and installs it, with its meta values, before
// the first sample. setTable() and setMeta() also keep a copy of it widened to double (exactly, as
// the lookup widens every entry it reads), which the lookup reads instead: that saves a conversion
// on every read. A curve changed in place is installed again with setTable().
class Tube1TableReader : public ModuleBase
{
public:
    Tube1TableReader() = default;
    ~Tube1TableReader() override = default;

    // The input range of the table and its length. Single precision, as the lookup uses it.
    void setMeta(float newMinIn, float newMaxIn, int newSize)
    {
        size = newSize;
        minIn = newMinIn;
        maxIn = newMaxIn;
        lastIndex = newSize - 1;
        inRange = newMaxIn - newMinIn;
        offset = 0.0f - newMinIn;
        scale = static_cast<float>(lastIndex) / inRange;
        widen();
    }

    void setTable(const float* newTable)
    {
        table = newTable;
        widen();
    }

    // Oversampling index of the chain (0..3 for 1x..8x); taken by the next calc().
    void setOversampling(int index) { oversampling = index; }

    // The rate the stage effectively runs at. The lookup itself does not depend on it.
    void calc() override
    {
        const float rate = sampleRate * static_cast<float>(effectiveOversamplingFactor(oversampling, sampleRate));
        if (rate != processRate)
            processRate = rate;
    }

    void process(double& x) override { x = lookup(x); }

    void process(double& l, double& r) override
    {
        l = lookup(l);
        r = lookup(r);
    }

    // The same lookup, called directly (no virtual dispatch) by the push-pull stage.
    void processTube(double& x) { x = lookup(x); }

    int size = 0;            // table entries
    int lastIndex = 0;       // size - 1
    float minIn = 0.0f;      // input of entry 0, V
    float maxIn = 0.0f;      // input of entry lastIndex, V
    float inRange = 0.0f;    // maxIn - minIn, V
    float offset = 0.0f;     // -minIn, V
    float scale = 0.0f;      // entries per volt
    int oversampling = 0;    // oversampling index, factor 2^index
    float processRate = -1.0f; // effective processing rate, Hz, written by calc()
    const float* table = nullptr;

    // Every setting lookup() reads, compared bit for bit: true when both read the same curve the
    // same way (the pair-B shortcut of the stage chain relies on it).
    bool readsLike(const Tube1TableReader& other) const
    {
        return table == other.table && lastIndex == other.lastIndex && Lanes::sameBits(scale, other.scale)
               && Lanes::sameBits(offset, other.offset);
    }

    // The curve at x for one channel (double) or both (StereoLanes).
    template <class V>
    BASALT_INLINE V lookup(V x) const
    {
        using Lanes::splat;
        const V pos = splat<V>(static_cast<double>(scale)) * (splat<V>(static_cast<double>(offset)) + x);
        // Inside the table truncation is the floor; the ends and anything else (far outside, not a
        // number) take the scalar path below, which tests the position before it becomes an int.
        if (Lanes::allOf(Lanes::both(Lanes::greaterEqual(pos, splat<V>(0.0)),
                                     Lanes::less(pos, splat<V>(static_cast<double>(lastIndex))))))
        {
            const auto i = Lanes::truncated(pos);
            const auto w = Lanes::weights(pos, i); // 1 - frac and frac
            const auto e = wideFrom == table ? Lanes::entries(wide.data(), i) : Lanes::entries(table, i);
            return w.lower * e.at + e.next * w.upper;
        }
        return Lanes::perLane(pos, [this](double p, int) { return at(p); });
    }

private:
    void widen()
    {
        if (table != nullptr && size > 0)
        {
            wide.assign(table, table + size);
            wideFrom = table;
        }
        else
        {
            wide.clear();
            wideFrom = nullptr;
        }
    }

    std::vector<double> wide;        // the table in double precision
    const float* wideFrom = nullptr; // the table wide was made from

    // The curve at table position pos.
    BASALT_COLD double at(double pos) const
    {
        // floor(pos) >= lastIndex exactly when pos >= lastIndex, and floor(pos) < 0 exactly when
        // pos < 0, so the position is tested before it becomes an int: inputs far outside the
        // table (or not a number) clamp to the ends instead of overflowing the conversion. Inside
        // the table truncation is the floor.
        if (pos >= static_cast<double>(lastIndex))
            return static_cast<double>(table[lastIndex]);
        if (!(pos >= 0.0))
            return static_cast<double>(table[0]);
        const int i = static_cast<int>(pos);
        const double frac = pos - static_cast<double>(i);
        return (1.0 - frac) * static_cast<double>(table[i]) + static_cast<double>(table[i + 1]) * frac;
    }
};
