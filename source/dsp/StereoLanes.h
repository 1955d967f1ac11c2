#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define BASALT_STEREO_LANES_SSE2 1
#else
#define BASALT_STEREO_LANES_SSE2 0
#endif

// The per-sample steps of the stage chain are written as small templates; the chain's loop only
// runs at full speed when all of them end up in it, so they are inlined even where the compiler's
// size heuristics would stop. Rare paths (table ends, not-a-number inputs) stay out of the loop.
#if defined(__GNUC__)
#define BASALT_INLINE inline __attribute__((always_inline))
#define BASALT_COLD __attribute__((noinline, cold))
#define BASALT_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define BASALT_INLINE inline
#define BASALT_COLD
#define BASALT_ALWAYS_INLINE_LAMBDA
#endif

// The value types of the per-sample steps. One template of a step serves:
//   double       one channel;
//   StereoLanes  both channels in the two lanes of one SSE2 register (the x86-64 baseline, no
//                further instruction set): one instruction works on both channels;
//   DoublePair   both channels as two plain doubles, each operation written twice.
// Every operation rounds each lane exactly as the scalar operation rounds its operand, so a stereo
// signal computed either way is bit for bit the signal computed channel by channel in double
// precision, as long as the code keeps the scalar code's order of operations. Without SSE2,
// StereoLanes is DoublePair.
//
// The free functions below (namespace Lanes) have the same names for all three types. Comparisons
// give a mask (bool for double); allOf() says whether a mask holds in every lane.
struct DoublePair
{
    double l, r;

    DoublePair() = default;
    DoublePair(double left, double right) : l(left), r(right) {}

    double left() const { return l; }
    double right() const { return r; }
};

inline DoublePair operator+(DoublePair a, DoublePair b) { return { a.l + b.l, a.r + b.r }; }
inline DoublePair operator-(DoublePair a, DoublePair b) { return { a.l - b.l, a.r - b.r }; }
inline DoublePair operator*(DoublePair a, DoublePair b) { return { a.l * b.l, a.r * b.r }; }
inline DoublePair operator/(DoublePair a, DoublePair b) { return { a.l / b.l, a.r / b.r }; }

#if BASALT_STEREO_LANES_SSE2
struct StereoLanes
{
    __m128d v;

    StereoLanes() = default;
    explicit StereoLanes(__m128d value) : v(value) {}
    StereoLanes(double left, double right) : v(_mm_set_pd(right, left)) {}

    double left() const { return _mm_cvtsd_f64(v); }
    double right() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

inline StereoLanes operator+(StereoLanes a, StereoLanes b) { return StereoLanes(_mm_add_pd(a.v, b.v)); }
inline StereoLanes operator-(StereoLanes a, StereoLanes b) { return StereoLanes(_mm_sub_pd(a.v, b.v)); }
inline StereoLanes operator*(StereoLanes a, StereoLanes b) { return StereoLanes(_mm_mul_pd(a.v, b.v)); }
inline StereoLanes operator/(StereoLanes a, StereoLanes b) { return StereoLanes(_mm_div_pd(a.v, b.v)); }
#else
using StereoLanes = DoublePair;
#endif

namespace Lanes
{
// Equal down to the sign of a zero and the payload of a NaN: two stages whose settings and state
// compare so compute the same values.
inline bool sameBits(double a, double b)
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline bool sameBits(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// ---- Construction and lane access -------------------------------------------------------------

template <class V>
inline V splat(double x)
{
    return V(x, x);
}

template <>
inline double splat<double>(double x)
{
    return x;
}

// The left and right channel's value as V: the mono path takes the left one.
template <class V>
inline V fromChannels(double left, double right)
{
    return V(left, right);
}

template <>
inline double fromChannels<double>(double left, double)
{
    return left;
}

// Writes a value back to the channels' fields; a mono value goes to the left one only.
inline void toChannels(double x, double& left, double&) { left = x; }

template <class V>
inline void toChannels(V x, double& left, double& right)
{
    left = x.left();
    right = x.right();
}

// ---- Arithmetic with the semantics of the standard functions ----------------------------------

// std::max(a, b): b where a < b, otherwise a (so a NaN in b gives a, a NaN in a gives a).
inline double maxOf(double a, double b) { return std::max(a, b); }
inline double absOf(double x) { return std::fabs(x); }

// The rectified detector value of the push-pull stage: x rounded to single precision, limited to
// cap by std::min(cap, value) in single precision, and widened back.
inline double floatCapped(double x, float cap)
{
    float d = static_cast<float>(x);
    d = std::min(cap, d);
    return static_cast<double>(d);
}

inline DoublePair maxOf(DoublePair a, DoublePair b) { return { std::max(a.l, b.l), std::max(a.r, b.r) }; }
inline DoublePair absOf(DoublePair x) { return { std::fabs(x.l), std::fabs(x.r) }; }
inline DoublePair floatCapped(DoublePair x, float cap) { return { floatCapped(x.l, cap), floatCapped(x.r, cap) }; }

#if BASALT_STEREO_LANES_SSE2
// maxpd(b, a) is "b > a ? b : a", which is std::max(a, b) including NaNs.
inline StereoLanes maxOf(StereoLanes a, StereoLanes b) { return StereoLanes(_mm_max_pd(b.v, a.v)); }
inline StereoLanes absOf(StereoLanes x) { return StereoLanes(_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)); }

inline StereoLanes floatCapped(StereoLanes x, float cap)
{
    // cvtpd2ps rounds like static_cast<float>; minps(d, cap) is "d < cap ? d : cap", which is
    // std::min(cap, d).
    const __m128 d = _mm_cvtpd_ps(x.v);
    return StereoLanes(_mm_cvtps_pd(_mm_min_ps(d, _mm_set1_ps(cap))));
}
#endif

// ---- Comparisons ------------------------------------------------------------------------------

inline bool less(double a, double b) { return a < b; }
inline bool greaterEqual(double a, double b) { return a >= b; }
inline bool notEqual(double a, double b) { return a != b; }
inline bool both(bool a, bool b) { return a && b; }
inline bool allOf(bool mask) { return mask; }

struct PairMask
{
    bool l, r;
};

inline PairMask less(DoublePair a, DoublePair b) { return { a.l < b.l, a.r < b.r }; }
inline PairMask greaterEqual(DoublePair a, DoublePair b) { return { a.l >= b.l, a.r >= b.r }; }
inline PairMask notEqual(DoublePair a, DoublePair b) { return { a.l != b.l, a.r != b.r }; }
inline PairMask both(PairMask a, PairMask b) { return { a.l && b.l, a.r && b.r }; }
inline bool allOf(PairMask mask) { return mask.l && mask.r; }

#if BASALT_STEREO_LANES_SSE2
struct StereoMask
{
    __m128d m;
};

inline StereoMask less(StereoLanes a, StereoLanes b) { return { _mm_cmplt_pd(a.v, b.v) }; }
inline StereoMask greaterEqual(StereoLanes a, StereoLanes b) { return { _mm_cmpge_pd(a.v, b.v) }; }
inline StereoMask notEqual(StereoLanes a, StereoLanes b) { return { _mm_cmpneq_pd(a.v, b.v) }; }
inline StereoMask both(StereoMask a, StereoMask b) { return { _mm_and_pd(a.m, b.m) }; }
inline bool allOf(StereoMask mask) { return _mm_movemask_pd(mask.m) == 3; }
#endif

// ---- Table positions --------------------------------------------------------------------------

// A position truncated towards zero, as static_cast<int>; valid for values that fit an int.
inline int truncated(double x) { return static_cast<int>(x); }
inline double toLanes(int index) { return static_cast<double>(index); }
inline int nextIndex(int index) { return index + 1; }

struct PairIndex
{
    int l, r;
};

inline PairIndex truncated(DoublePair x) { return { static_cast<int>(x.l), static_cast<int>(x.r) }; }
inline DoublePair toLanes(PairIndex index) { return { static_cast<double>(index.l), static_cast<double>(index.r) }; }
inline PairIndex nextIndex(PairIndex index) { return { index.l + 1, index.r + 1 }; }
inline int laneIndex(PairIndex index, int k) { return k == 0 ? index.l : index.r; }

#if BASALT_STEREO_LANES_SSE2
// The lanes' indices both as a vector (for the weights) and as two integers (for the addresses),
// each converted from the position directly rather than moved out of the vector.
struct StereoIndex
{
    __m128i i;
    int l, r;
};

inline StereoIndex truncated(StereoLanes x)
{
    return { _mm_cvttpd_epi32(x.v), _mm_cvttsd_si32(x.v), _mm_cvttsd_si32(_mm_unpackhi_pd(x.v, x.v)) };
}
inline StereoLanes toLanes(StereoIndex index) { return StereoLanes(_mm_cvtepi32_pd(index.i)); }
inline StereoIndex nextIndex(StereoIndex index)
{
    return { _mm_add_epi32(index.i, _mm_set1_epi32(1)), index.l + 1, index.r + 1 };
}
inline int laneIndex(StereoIndex index, int k) { return k == 0 ? index.l : index.r; }
#endif

// The weights of linear interpolation at table position pos between the entries i = floor(pos)
// (0 <= pos, i the truncation of pos) and i + 1: upper = pos - i and lower = 1 - upper. pos - i is
// exact (i <= pos < i + 1 and pos < 2 i for i >= 1), so 1 - upper is the rounding of the same real
// number as (i + 1) - pos, which is computed here: it waits for one conversion less.
template <class V>
struct Weights
{
    V lower; // weight of entry i, 1 - (pos - i)
    V upper; // weight of entry i + 1, pos - i
};

template <class V, class I>
inline Weights<V> weights(V pos, I i)
{
    return { toLanes(nextIndex(i)) - pos, pos - toLanes(i) };
}

// Table entries i and i + 1 of every lane's index, widened to double.
template <class V>
struct EntryPair
{
    V at;   // table[i]
    V next; // table[i + 1]
};

inline EntryPair<double> entries(const float* table, int index)
{
    return { static_cast<double>(table[index]), static_cast<double>(table[index + 1]) };
}

inline EntryPair<double> entries(const double* table, int index) { return { table[index], table[index + 1] }; }

template <class T>
inline EntryPair<DoublePair> entries(const T* table, PairIndex index)
{
    const auto l = entries(table, index.l);
    const auto r = entries(table, index.r);
    return { { l.at, r.at }, { l.next, r.next } };
}

#if BASALT_STEREO_LANES_SSE2
inline EntryPair<StereoLanes> entries(const float* table, StereoIndex index)
{
    // Each lane's two neighbouring floats in one 64-bit load, widened exactly to doubles.
    const __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + laneIndex(index, 0)));
    const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + laneIndex(index, 1)));
    const __m128d l = _mm_cvtps_pd(_mm_castsi128_ps(left));
    const __m128d r = _mm_cvtps_pd(_mm_castsi128_ps(right));
    return { StereoLanes(_mm_unpacklo_pd(l, r)), StereoLanes(_mm_unpackhi_pd(l, r)) };
}

inline EntryPair<StereoLanes> entries(const double* table, StereoIndex index)
{
    const __m128d l = _mm_loadu_pd(table + laneIndex(index, 0));
    const __m128d r = _mm_loadu_pd(table + laneIndex(index, 1));
    return { StereoLanes(_mm_unpacklo_pd(l, r)), StereoLanes(_mm_unpackhi_pd(l, r)) };
}
#endif

// ---- Control ----------------------------------------------------------------------------------

// Returns x unchanged, through an empty assembler statement that the compiler cannot look into: in
// one arm of an if, it keeps the compiler from replacing the branch by a select (a select waits for
// the condition; a predicted branch does not).
inline double keepBranch(double x)
{
#if defined(__GNUC__)
    __asm__ volatile("" : "+x"(x));
#endif
    return x;
}

// A pair's condition is two comparisons joined by &&, which stays a branch; an assembler statement
// on both values would tie the two channels' chains of operations together (measured slower).
inline DoublePair keepBranch(DoublePair x) { return x; }

#if BASALT_STEREO_LANES_SSE2
inline StereoLanes keepBranch(StereoLanes x)
{
#if defined(__GNUC__)
    __asm__ volatile("" : "+x"(x.v));
#endif
    return x;
}
#endif

// Applies a scalar function to every lane.
template <class F>
inline double perLane(double x, F f)
{
    return f(x, 0);
}

template <class V, class F>
inline V perLane(V x, F f)
{
    return V(f(x.left(), 0), f(x.right(), 1));
}
} // namespace Lanes
