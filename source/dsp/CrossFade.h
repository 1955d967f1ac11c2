#pragma once

#include <ostream>

// Where a module's switching stands (its fadeState). The power amp uses all seven; the cabinet
// the first four.
enum class FadeState : int
{
    bypassed = 0,            // the block passes untouched
    fadingInFromDry = 1,     // cross-fade from the dry signal to the processed one
    on = 2,                  // the processed signal alone
    fadingOutToDry = 3,      // cross-fade from the processed signal to the dry one
    fadingInFromSilence = 4, // after a rebuild: from silence to the processed signal
    fadingOutToSilence = 5,  // before a rebuild: from the processed signal to silence
    silent = 6,              // waiting for the rebuild
};

inline const char* toString(FadeState state)
{
    switch (state)
    {
        case FadeState::bypassed: return "bypassed";
        case FadeState::fadingInFromDry: return "fading in from dry";
        case FadeState::on: return "on";
        case FadeState::fadingOutToDry: return "fading out to dry";
        case FadeState::fadingInFromSilence: return "fading in from silence";
        case FadeState::fadingOutToSilence: return "fading out to silence";
        case FadeState::silent: return "silent";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, FadeState state)
{
    return out << toString(state);
}

// The cross-fade of both modules: a straight line between the processed block and another signal
// (the dry input, or silence), one pair of gains for every channel. The gains and the step are the
// module's own fields, kept between blocks so that a fade reversed half-way goes on from the gains
// it reached.
namespace CrossFade
{
// Towards the processed signal (fading in) or away from it (fading out).
enum class Direction
{
    in,
    out
};

// output = wetGain * processed + dryGain * other, sample by sample in place. The gains of a sample
// are those before its step: fading in, wetGain rises and dryGain falls by `step` until wetGain
// reaches 1, and then both are exactly 1 and 0 (fading out the other way round, ending on 0 and
// 1). Returns true when the fade reached its end within the block; the rest of the block then
// uses the final gains.
inline bool mix(float* const* io, const float* const* other, int channels, int count, float& wetGain,
                float& dryGain, float step, Direction direction)
{
    float wet = wetGain;
    float dry = dryGain;
    // The gain that moves towards 1 and the one that moves towards 0.
    float& rising = direction == Direction::in ? wet : dry;
    float& falling = direction == Direction::in ? dry : wet;
    bool done = false;
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < channels; ++c)
            io[c][i] = wet * io[c][i] + dry * other[c][i];
        if (rising < 1.0f)
        {
            rising += step;
            falling -= step;
        }
        else
        {
            rising = 1.0f;
            falling = 0.0f;
            done = true;
        }
    }
    wetGain = wet;
    dryGain = dry;
    return done;
}
} // namespace CrossFade
