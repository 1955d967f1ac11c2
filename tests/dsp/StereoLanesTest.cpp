/*
 * Tests that the two-channel types, StereoLanes and DoublePair, match scalar double arithmetic bit
 * for bit in each lane. The operands include signed zeros, infinities, NaN, subnormals and random
 * values. The tests cover the four arithmetic operators, `maxOf`, `absOf`, the float-capped
 * rectifier, lane comparisons reduced by `allOf`, and table reads with interpolation weights. The
 * typed suite runs every test once for each type.
 */
#include "dsp/StereoLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Comparing bit patterns tells -0.0 from 0.0 and lets two NaN results compare equal, which ==
// cannot do.
std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Operands with the cases where lane and scalar arithmetic could part: signed zeros, infinities,
// NaNs, subnormals, the extremes, and ordinary values.
std::vector<double> operands()
{
    std::vector<double> v = { 0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -7.25, 1e-310, -1e-310, 1e300, -1e300,
                              inf, -inf, nan, 4.0, 4.0000001, 1e-20, 0x1p-12, 144.01428 };
    // A fixed seed makes the random operands the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-500.0, 500.0);
    for (int i = 0; i < 20; ++i)
        v.push_back(d(rng));
    return v;
}

template <class V, class Op, class Lane>
void expectLanesLikeScalar(Op op, Lane lane, const char* what)
{
    const auto v = operands();
    for (double a : v)
        for (double b : v)
        {
            // The pair (a, b) in the left lane and (b, a) in the right one.
            const V r = lane(V(a, b), V(b, a));
            ASSERT_EQ(bits(r.left()), bits(op(a, b))) << what << " " << a << " " << b;
            ASSERT_EQ(bits(r.right()), bits(op(b, a))) << what << " " << b << " " << a;
        }
}

// The tests run for the SSE2 lanes and for the pair of plain doubles alike.
template <class V>
class TwoChannelTypes : public testing::Test
{
};
using Types = testing::Types<StereoLanes, DoublePair>;
TYPED_TEST_SUITE(TwoChannelTypes, Types);
} // namespace

TYPED_TEST(TwoChannelTypes, EveryOperationRoundsEachLaneLikeTheScalarOperation)
{
    using V = TypeParam;
    expectLanesLikeScalar<V>([](double a, double b) { return a + b; }, [](V a, V b) { return a + b; }, "+");
    expectLanesLikeScalar<V>([](double a, double b) { return a - b; }, [](V a, V b) { return a - b; }, "-");
    expectLanesLikeScalar<V>([](double a, double b) { return a * b; }, [](V a, V b) { return a * b; }, "*");
    expectLanesLikeScalar<V>([](double a, double b) { return a / b; }, [](V a, V b) { return a / b; }, "/");
    // The standard functions' choice of operand, NaNs and the sign of equal zeros included.
    expectLanesLikeScalar<V>([](double a, double b) { return std::max(a, b); },
                          [](V a, V b) { return Lanes::maxOf(a, b); }, "max");
    expectLanesLikeScalar<V>([](double a, double) { return std::fabs(a); },
                          [](V a, V) { return Lanes::absOf(a); }, "abs");
    // The detector's single-precision rectifier: rounding to float, std::min(cap, d), widening.
    for (const float cap : { 4.0f, 0.25f })
        expectLanesLikeScalar<V>(
            [cap](double a, double) {
                // Under std::min(cap, d), a NaN d returns cap, and the lane version must do the
                // same.
                float d = static_cast<float>(a);
                d = std::min(cap, d);
                return static_cast<double>(d);
            },
            [cap](V a, V) { return Lanes::floatCapped(a, cap); }, "floatCapped");
}

TYPED_TEST(TwoChannelTypes, ComparisonsHoldInEveryLaneOrNot)
{
    using V = TypeParam;
    const auto v = operands();
    for (double a : v)
        for (double b : v)
        {
            const V x(a, b), y(b, a);
            // Because y is x swapped, "less in both lanes" would need a < b and b < a together, so
            // it never holds. "Greater or equal in both lanes" holds only when a == b. "Not equal"
            // holds whenever a != b, NaN included.
            EXPECT_EQ(Lanes::allOf(Lanes::less(x, y)), a < b && b < a);
            EXPECT_EQ(Lanes::allOf(Lanes::greaterEqual(x, y)), a >= b && b >= a);
            EXPECT_EQ(Lanes::allOf(Lanes::notEqual(x, y)), a != b);
            // `both` combines two masks lane by lane before `allOf` reduces them.
            EXPECT_EQ(Lanes::allOf(Lanes::both(Lanes::less(x, Lanes::splat<V>(1.0)),
                                               Lanes::greaterEqual(y, Lanes::splat<V>(-1.0)))),
                      a < 1.0 && b < 1.0 && b >= -1.0 && a >= -1.0);
        }
}

TYPED_TEST(TwoChannelTypes, TableEntriesAndInterpolationWeights)
{
    using V = TypeParam;
    // 2049 entries, so a truncated index up to 2047 still has a next entry at 2048.
    std::vector<float> floats(2049);
    std::vector<double> doubles(2049);
    for (size_t i = 0; i < floats.size(); ++i)
    {
        floats[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 100.0);
        doubles[i] = std::cos(0.003 * static_cast<double>(i)) * 1.3;
    }

    std::mt19937 rng(3);
    // Random positions stay below 2048, keeping i + 1 within the tables.
    std::uniform_real_distribution<double> d(0.0, 2048.0);
    std::vector<double> positions = { 0.0, 0.1, 0.5, 0.99999999999, 1.0, 1.5, 2047.0, 2047.9999999, 1023.5,
                                      std::nextafter(1.0, 0.0), std::nextafter(2.0, 3.0), 1e-300 };
    for (int i = 0; i < 2000; ++i)
        positions.push_back(d(rng));

    for (size_t k = 0; k + 1 < positions.size(); ++k)
    {
        // Consecutive positions fill the two lanes, so each position is tried in the left lane and
        // again in the right.
        const double p = positions[k], q = positions[k + 1];
        const V pos(p, q);
        const auto index = Lanes::truncated(pos);
        // `truncated` gives the same index per lane as a scalar cast to int, for example
        // 2047.9999999 becomes 2047.
        ASSERT_EQ(Lanes::laneIndex(index, 0), static_cast<int>(p));
        ASSERT_EQ(Lanes::laneIndex(index, 1), static_cast<int>(q));

        // The float table's entries come back widened to double, and `next` is the entry after the
        // truncated index.
        const auto f = Lanes::entries(floats.data(), index);
        const auto g = Lanes::entries(doubles.data(), index);
        const size_t i = static_cast<size_t>(p), j = static_cast<size_t>(q);
        ASSERT_EQ(f.at.left(), static_cast<double>(floats[i]));
        ASSERT_EQ(f.next.right(), static_cast<double>(floats[j + 1]));
        ASSERT_EQ(g.at.right(), doubles[j]);
        ASSERT_EQ(g.next.left(), doubles[i + 1]);

        // (i + 1) - pos is the same double as 1 - (pos - i), in lanes and in the scalar form.
        const auto w = Lanes::weights(pos, index);
        // The upper weight is the fraction above the index and the lower weight is one minus it,
        // both from the scalar truncation.
        const double frac = p - static_cast<double>(static_cast<int>(p));
        ASSERT_EQ(bits(w.upper.left()), bits(frac)) << p;
        ASSERT_EQ(bits(w.lower.left()), bits(1.0 - frac)) << p;
        // The scalar overload of `weights` must give the same lower weight as the right lane, bit
        // for bit.
        const auto s = Lanes::weights(q, Lanes::truncated(q));
        ASSERT_EQ(bits(w.lower.right()), bits(s.lower)) << q;
        ASSERT_EQ(bits(s.lower), bits(1.0 - (q - static_cast<double>(static_cast<int>(q))))) << q;
    }
}
