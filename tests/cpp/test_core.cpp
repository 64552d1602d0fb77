/*
 * Pins the behaviour of the core helpers bit for bit: box domains, argument checks, affine
 * mapping, seed mixing, random draws, point generators and random matrices. Many tests walk a
 * local table of cases and put the case's name or message into the failure trace. Doubles are
 * mostly compared with exact equality, so reordering an arithmetic expression in the library can
 * fail a test even when the result is mathematically the same. Random helpers are also judged by
 * the generator state they leave behind, because drawing one output more or less would shift every
 * later value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "tolvarine/core.hpp"

namespace {

using test_support::expect_invalid_argument;
using test_support::inf;
using test_support::nan;

using namespace Tolvarine;
using namespace Tolvarine::detail;
using Points = std::vector<std::vector<double>>;

// Sets the two bound vectors directly instead of going through the checking constructor. That
// allows different bounds per coordinate, and also boxes whose vectors differ in length, which the
// failure tests need.
Domain box(std::vector<double> lower, std::vector<double> upper) {
    Domain domain;
    domain.lower = std::move(lower);
    domain.upper = std::move(upper);
    return domain;
}

// Gives the state a generator has after exactly that many outputs. Comparing a used generator with
// it shows how many outputs a helper consumed, not only what it returned.
Generator advanced(std::uint64_t seed, unsigned long long outputs) {
    Generator generator(seed);
    generator.discard(outputs);
    return generator;
}

// ---------------------------------------------------------------- domain and checks

TEST(CoreDomain, ConstructorBuildsCopiesOfTheBounds) {
    // With dimension zero the empty point is the one point inside, and a point with one coordinate
    // is rejected by its length alone, although 0.0 lies between -100 and 100.
    const Domain empty(0, -100, 100);
    EXPECT_EQ(empty.dimension(), 0);
    EXPECT_TRUE(empty.contains({}));
    EXPECT_FALSE(empty.contains({0.0}));

    const Domain degenerate(3, 1, 1);
    EXPECT_EQ(degenerate.lower, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(degenerate.upper, (std::vector<double>{1, 1, 1}));
    EXPECT_TRUE(degenerate.contains({1, 1, 1}));
}

TEST(CoreDomain, ContainsUsesInclusiveBoundsAndTheRightLength) {
    const Domain domain = box({-1, 0}, {1, 2});
    struct Case {
        const char* name;
        std::vector<double> point;
        bool inside;
    };
    // NaN counts as inside because every ordered comparison with it is false: neither "below
    // lower" nor "above upper" holds. Rewriting the test as "lower <= x and x <= upper" would flip
    // that row.
    const Case cases[] = {
        {"corner low", {-1, 0}, true},
        {"corner high", {1, 2}, true},
        {"below first", {-1.0000001, 1}, false},
        {"above second", {0, 2.0000001}, false},
        {"nan is never outside", {nan, nan}, true},
        {"infinity is outside", {inf, 1}, false},
        {"too short", {0}, false},
        {"too long", {0, 1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(domain.contains(c.point), c.inside);
    }
    // Bounds of unequal length make contains return false and not throw, unlike dimension(), which
    // reports a size mismatch for such a box.
    EXPECT_FALSE(box({0, 0}, {1}).contains({0.5, 0.5}));
}

TEST(CoreChecks, FailuresCarryTheirExactMessages) {
    const Domain mismatched = box({0, 0}, {1, 1, 1});
    const Domain unit(1, 0, 1);
    std::vector<double> out;
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // Rows with two things wrong fix the order of the checks. Domain(-1, 1, 0) has a negative
    // dimension and reversed bounds, and the dimension is reported. The NaN rows need a check of
    // the form "not lower <= upper", since "lower > upper" is false for NaN. Domain(0, 0, nan)
    // shows that the bounds are checked even when no coordinate will use them.
    const Case cases[] = {
        {"domain dimension must be nonnegative", [] { Domain(-1, 0, 1); }},
        {"domain dimension must be nonnegative", [] { Domain(-1, 1, 0); }},
        {"domain lower bound must not exceed upper bound", [] { Domain(2, 1, 0); }},
        {"domain lower bound must not exceed upper bound", [] { Domain(2, nan, 0); }},
        {"domain lower bound must not exceed upper bound", [] { Domain(0, 0, nan); }},
        {"domain bound size mismatch", [&] { (void)mismatched.dimension(); }},
        {"identity transform input dimension mismatch",
         [] { require_dimension({1, 2, 3}, 2, "identity transform input"); }},
        {"plain message", [] { require(false, "plain message"); }},
        {"distance dimension mismatch", [] { (void)squared_distance({1, 2}, {1}); }},
        {"weight/component size mismatch", [] { (void)weighted_sum({1}, {1, 2}); }},
        {"weights must be nonnegative", [] { (void)weighted_sum({1, -1}, {5, 5}); }},
        {"weights must be nonnegative", [] { (void)weighted_sum({nan}, {5}); }},
        // Length mismatch is checked before the weights.
        {"weight/component size mismatch", [] { (void)weighted_sum({-1}, {1, 2}); }},
        {"mapping point dimension mismatch", [&] { map_point_between_domains({1, 2}, unit, unit, out); }},
        {"domain mapping dimension mismatch", [&] { map_point_between_domains({1}, unit, Domain(2, 0, 1), out); }},
        // The source box is measured first, then the point, then the target.
        {"domain bound size mismatch", [&] { (void)map_point_between_domains({1, 2, 3}, mismatched, unit); }},
        {"mapping point dimension mismatch", [&] { (void)map_point_between_domains({1, 2, 3}, unit, mismatched); }},
        {"domain bound size mismatch", [&] { (void)map_point_between_domains({1}, unit, mismatched); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_invalid_argument(c.call, c.message);
    }
}

TEST(CoreChecks, PassingChecksDoNothing) {
    EXPECT_NO_THROW(require(true, "unused"));
    EXPECT_NO_THROW(require_dimension({1, 2}, 2, "unused"));
    EXPECT_NO_THROW(require_dimension({}, 0, "unused"));
}

TEST(CoreChecks, SumsAccumulateLeftToRight) {
    EXPECT_EQ(squared_distance({}, {}), 0.0);
    // The squared differences are 9, 16 and 0, so the sum is 25; no square root is taken.
    EXPECT_EQ(squared_distance({1, 2, 3}, {4, 6, 3}), 25.0);
    // Left to right: (1e16 + 1) + 1 loses both ones; any other order keeps one.
    EXPECT_EQ(squared_distance({1e8, 1, 1}, {0, 0, 0}), 1e16);
    EXPECT_EQ(weighted_sum({}, {}), 0.0);
    EXPECT_EQ(weighted_sum({2, 3}, {1, 1}), 5.0);
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16, and this
    // happens twice. Adding the two ones first would give 1e16 + 2.
    EXPECT_EQ(weighted_sum({1, 1, 1}, {1e16, 1, 1}), 1e16);
    // Zero times infinity is NaN, which then spreads through the sum. Skipping zero weights as a
    // shortcut would return 2 here.
    EXPECT_TRUE(std::isnan(weighted_sum({0, 0.5}, {inf, 4}))) << "a zero weight still multiplies its value";
}

TEST(CoreMapping, MapsAffinelyWithoutClamping) {
    struct Case {
        const char* name;
        std::vector<double> point;
        Domain from;
        Domain to;
        std::vector<double> expected;
    };
    // A coordinate is turned into its fraction of the source width and laid out on the target. In
    // the per-coordinate row, 1 in [0, 2] is 0.5 and gives 2 in [0, 4], while -1 in [-2, 2] is
    // 0.25 and gives 2 in [0, 8]. A fraction outside [0, 1] is kept, so 2 in [0, 1] becomes 20. A
    // source of zero width has no fraction, and the target's centre is used.
    const Case cases[] = {
        {"centre", {0.5}, Domain(1, 0, 1), Domain(1, -5, 5), {0}},
        {"extrapolated", {2}, Domain(1, 0, 1), Domain(1, 0, 10), {20}},
        {"degenerate source maps to target centre", {7}, Domain(1, 3, 3), Domain(1, -1, 1), {0}},
        {"per coordinate", {1, -1}, box({0, -2}, {2, 2}), box({0, 0}, {4, 8}), {2, 2}},
        {"empty", {}, Domain(0, 0, 1), Domain(0, 0, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_point_between_domains(c.point, c.from, c.to), c.expected);
    }
}

TEST(CoreMapping, OutputIsResizedOnSuccessAndUntouchedOnFailure) {
    const Domain from(2, 0, 1);
    const Domain to(2, 0, 10);
    // Starts longer than the result, so the comparison fails if the old third entry is left in
    // place.
    std::vector<double> out{9, 9, 9};
    map_point_between_domains({0.25, 0.5}, from, to, out);
    EXPECT_EQ(out, (std::vector<double>{2.5, 5}));

    std::vector<double> kept{7, 7, 7};
    // The first call fails on the point's length. The second has a point that fits its source and
    // fails on the target's dimension. Both checks must therefore come before the output is
    // resized or written.
    EXPECT_THROW(map_point_between_domains({0.25}, from, to, kept), std::invalid_argument);
    EXPECT_THROW(map_point_between_domains({0.25}, Domain(1, 0, 1), to, kept), std::invalid_argument);
    EXPECT_EQ(kept, (std::vector<double>{7, 7, 7}));

    // Input and output are the same vector here, so each coordinate has to be read before its slot
    // is overwritten, and the resize must not discard the input.
    std::vector<double> in_place{0.25, 0.5};
    map_point_between_domains(in_place, from, to, in_place);
    EXPECT_EQ(in_place, (std::vector<double>{2.5, 5}));
}

// ---------------------------------------------------------------- seeds and draws

TEST(CoreRandom, GeneratorIsTheStandardSixtyFourBitTwister) {
    // std::mt19937_64 has exactly the required parameters and single-value seeding; these outputs pin it.
    Generator generator(5489);
    EXPECT_EQ(generator(), 14514284786278117030ULL);
    Generator tenth_thousand(5489);
    // Skipping 9999 outputs makes the next call the ten-thousandth, which is the position for
    // which the C++ standard states a check value for this engine with its default seed, 5489.
    tenth_thousand.discard(9999);
    EXPECT_EQ(tenth_thousand(), 9981545732273789042ULL);
    Generator fresh(5489);
    // The first output divided by 2^64 is about 0.78682, so the uniform draw is a scaling of a
    // single output. The state comparison below confirms that exactly one was used.
    EXPECT_EQ(uniform01(fresh), 0.7868209548678019);
    EXPECT_EQ(fresh, advanced(5489, 1));
}

TEST(CoreRandom, SeedMixingGoldenValues) {
    // This is also the first output of the well-known SplitMix64 generator started from state 0.
    EXPECT_EQ(mix_seed(0), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(indexed_seed(0, 0, 0, 0), 0xFEA1CD069D23F863ULL);
    // With all indices zero the second and third factors still enter once, because those two
    // indices are offset by one, while the first index contributes nothing.
    EXPECT_EQ(indexed_seed(0, 0, 0, 0), mix_seed(0xBF58476D1CE4E5B9ULL ^ 0x94D049BB133111EBULL));
    // Each index enters at its own position.
    EXPECT_NE(indexed_seed(5, 1, 2, 3), indexed_seed(5, 1, 3, 2));
    EXPECT_NE(indexed_seed(5, 1, 2, 3), indexed_seed(5, 2, 1, 3));
    // Spells out the whole formula for seed 5 and indices 1, 2, 3: the first multiplies its
    // constant as it is, the other two as 2 + 1 = 3 and 3 + 1 = 4. The unsigned products wrap
    // modulo 2^64, which is well defined and part of the expected result.
    EXPECT_EQ(indexed_seed(5, 1, 2, 3),
              mix_seed(5 ^ 0x9E3779B97F4A7C15ULL ^ (3 * 0xBF58476D1CE4E5B9ULL) ^ (4 * 0x94D049BB133111EBULL)));
}

TEST(CoreRandom, UniformIntBoundsAndConsumption) {
    // First output for seed 5489 is 14514284786278117030.
    struct Case {
        const char* name;
        std::int32_t lower;
        std::int32_t upper;
        std::int32_t expected;
    };
    // The result is the lower bound plus the output modulo the number of values. The first output
    // modulo 31 is 19, giving 19 for [0, 30] and -31 + 19 = -12 for [-31, -1]. The full range
    // holds 2^32 values, a count that does not fit in 32 bits, so the span has to be computed in a
    // wider type.
    const Case cases[] = {
        {"single value", 3, 3, 3},
        {"small range", 0, 30, 19},
        {"negative bounds", -31, -1, -12},
        {"whole int32 range", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         1995878054},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Generator generator(5489);
        EXPECT_EQ(uniform_int(generator, c.lower, c.upper), c.expected);
        // One output is taken for every range, even for a single possible value. Returning early
        // in that case would shift all later draws of the caller.
        EXPECT_EQ(generator, advanced(5489, 1));
    }

    // The bounds must be checked before drawing, so that a rejected call leaves the generator as
    // it was.
    Generator untouched(5489);
    expect_invalid_argument([&] { (void)uniform_int(untouched, 4, 3); },
                            "uniform_int lower bound must not exceed upper bound");
    EXPECT_EQ(untouched, Generator(5489));
}

TEST(CoreRandom, NormalUsesTheCosineBranchOfTwoUniforms) {
    for (std::uint64_t seed : {1ULL, 3ULL, 5489ULL}) {
        SCOPED_TRACE(seed);
        Generator generator(seed);
        Generator copy(seed);
        // The uniforms are drawn in separate statements because their order matters: the first
        // feeds the logarithm and the second the angle. Two calls inside one expression would have
        // no fixed order.
        const double u1 = uniform01(copy);
        const double u2 = uniform01(copy);
        // This is the cosine half of the Box-Muller transform, written with the operand order
        // whose rounding is expected. The sine half is dropped, so each normal value costs two
        // uniforms and the function keeps no state between calls.
        EXPECT_EQ(normal01(generator), std::cos(u2 * 6.283185307179586) * std::sqrt(std::log(u1) * -2.0));
        EXPECT_EQ(generator, copy) << "no partner value is drawn or cached";
    }
}

TEST(CoreRandom, StableNumericValueKeepsFortyBits) {
    const double denorm = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        double input;
        double expected;
    };
    // The value is split into a fraction in [0.5, 1) and an exponent, and the fraction is rounded
    // to a multiple of 2^-40. For 1 + 2^-40 the scaled fraction is 2^39 + 0.5, which rounds away
    // from zero to 2^39 + 1 and gives 1 + 2^-39. For 1 + 2^-41 it is 2^39 + 0.25, which falls back
    // to 1. Subnormals must be normalised by the split as well: (2^41 + 1) units scale to 2^39 +
    // 0.25 and lose their last unit.
    const Case cases[] = {
        {"one tenth", 0.1, 0.10000000000002274},
        {"below half an ulp", 1 + std::ldexp(1.0, -41), 1.0},
        {"half rounds away from zero", 1 + std::ldexp(1.0, -40), 1 + std::ldexp(1.0, -39)},
        {"negative half rounds away from zero", -(1 + std::ldexp(1.0, -40)), -(1 + std::ldexp(1.0, -39))},
        {"exactly representable", 0.75, 0.75},
        {"rounds up into the next binade", 1 - std::ldexp(1.0, -50), 1.0},
        {"subnormal split like a normal value", (std::ldexp(1.0, 41) + 1) * denorm, std::ldexp(1.0, -1033)},
        {"smallest subnormal", denorm, denorm},
        {"infinity", inf, inf},
        {"negative infinity", -inf, -inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stable_numeric_value(c.input), c.expected);
    }
    EXPECT_TRUE(std::isnan(stable_numeric_value(nan)));
    // An equality test could not see this, because -0.0 == 0.0 is true; the sign bit has to be
    // inspected.
    EXPECT_TRUE(std::signbit(stable_numeric_value(-0.0)));
}

// ---------------------------------------------------------------- point generators

TEST(CorePoints, CenteredScaledDomain) {
    const Domain shrunk = centered_scaled_domain(Domain(1, -5, 5), 0.8);
    EXPECT_EQ(shrunk.lower, (std::vector<double>{-4}));
    EXPECT_EQ(shrunk.upper, (std::vector<double>{4}));
    // Each coordinate shrinks about its own centre: [0, 10] has centre 5 and half-width 5, so
    // factor 0.5 gives 5 - 2.5 and 5 + 2.5. [-3, -1] becomes -2 - 0.5 and -2 + 0.5.
    const Domain asymmetric = centered_scaled_domain(box({0, -3}, {10, -1}), 0.5);
    EXPECT_EQ(asymmetric.lower, (std::vector<double>{2.5, -2.5}));
    EXPECT_EQ(asymmetric.upper, (std::vector<double>{7.5, -1.5}));
    // Factor 1 has to return the bounds exactly, including for the zero-width second coordinate.
    const Domain original = box({-1, 2}, {3, 2});
    const Domain same = centered_scaled_domain(original, 1.0);
    EXPECT_EQ(same.lower, original.lower);
    EXPECT_EQ(same.upper, original.upper);
}

TEST(CorePoints, StratifiedPointsAreCellMidpoints) {
    // Four cells of width 0.25 have midpoints 0.125, 0.375, 0.625 and 0.875. The seed and tag
    // decide only which point gets which cell.
    const Points one = deterministic_stratified_points_in_domain(1, 2, Domain(1, 0, 1), 4);
    EXPECT_EQ(one, (Points{{0.625}, {0.875}, {0.125}, {0.375}}));
    const Points two = deterministic_stratified_points_in_domain(1, 2, Domain(2, 0, 1), 4);
    ASSERT_EQ(two.size(), 4U);
    // The first coordinate must not change when a second one is added, so cell orders have to be
    // derived per coordinate and not from one running generator.
    for (std::size_t i = 0; i < two.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(two[i][0], one[i][0]);
    }
    EXPECT_EQ(deterministic_stratified_points_in_domain(1, 2, Domain(3, 0, 1), 1), (Points{{0.5, 0.5, 0.5}}));
}

TEST(CorePoints, LatinHypercubeGoldenValues) {
    // Multiplying by 4 gives the cells 2, 1, 3, 0 in the first column and 2, 0, 1, 3 in the
    // second: every cell once, with a random position inside it.
    const Points expected{{0.586116852381277, 0.6855982507182903},
                          {0.2646909777842852, 0.22205060644004873},
                          {0.9070169538049209, 0.32846446800966744},
                          {0.18268577614176998, 0.9576705420233815}};
    EXPECT_EQ(prefix_stable_latin_hypercube_points_in_domain(1, 2, Domain(2, 0, 1), 4), expected);
}

TEST(CorePoints, EveryCoordinateHasOneValuePerCell) {
    const Domain domain = box({-5, 0, 2}, {5, 1, 2.5});
    const int count = 7;
    const Points sets[] = {prefix_stable_latin_hypercube_points_in_domain(11, 3, domain, count),
                           deterministic_stratified_points_in_domain(11, 3, domain, count)};
    for (const auto& points : sets) {
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            const double width = domain.upper[j] - domain.lower[j];
            std::vector<int> hits(count, 0);
            for (const auto& point : points) {
                ASSERT_EQ(point.size(), 3U);
                // Turns the coordinate back into its cell number. In [-5, 5] with 7 cells, 0 gives
                // 0.5 * 7 = 3.5 and so cell 3. The asserts that follow must precede the increment,
                // as they keep the index within hits.
                const int cell = static_cast<int>(std::floor((point[j] - domain.lower[j]) / width * count));
                ASSERT_GE(cell, 0);
                ASSERT_LT(cell, count);
                ++hits[cell];
            }
            EXPECT_EQ(hits, std::vector<int>(count, 1));
        }
    }
}

TEST(CorePoints, LatinHypercubeIsPrefixStable) {
    const Points small = prefix_stable_latin_hypercube_points_in_domain(9, 4, box({0, -1}, {1, 1}), 5);
    // Same seed, tag and count with a third coordinate of another range added; the first two
    // coordinates must stay identical bit for bit.
    const Points large = prefix_stable_latin_hypercube_points_in_domain(9, 4, box({0, -1, 3}, {1, 1, 8}), 5);
    ASSERT_EQ(large.size(), small.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<double>(large[i].begin(), large[i].begin() + 2), small[i]);
    }
    const Points other_tag = prefix_stable_latin_hypercube_points_in_domain(9, 5, box({0, -1}, {1, 1}), 5);
    EXPECT_NE(other_tag, small);
}

TEST(CorePoints, CentersLieInTheShrunkBox) {
    const Domain domain(2, -5, 5);
    // Factor 0.8 shrinks [-5, 5] to [-4, 4], so the centres equal the ordinary points drawn in
    // that smaller box with the same seed and tag.
    EXPECT_EQ(prefix_stable_latin_hypercube_centers(3, 7, domain, 6, 0.8),
              prefix_stable_latin_hypercube_points_in_domain(3, 7, Domain(2, -4, 4), 6));
}

TEST(CorePoints, CompletedCoordinatesIgnoreThePrefixAndTheDimension) {
    const std::vector<double> in_three = complete_prefix_stable_point(1, 2, {}, Domain(3, -5, 5), 0.8);
    const std::vector<double> in_four = complete_prefix_stable_point(1, 2, {}, box({-5, -5, -5, 0}, {5, 5, 5, 1}), 0.8);
    ASSERT_EQ(in_three.size(), 3U);
    ASSERT_EQ(in_four.size(), 4U);
    EXPECT_EQ(std::vector<double>(in_four.begin(), in_four.begin() + 3), in_three);
    // With nothing given, the completed point is the single sample of a one-point hypercube in the
    // shrunk box.
    EXPECT_EQ(in_three, prefix_stable_latin_hypercube_centers(1, 2, Domain(3, -5, 5), 1, 0.8).front());

    // A prefix is copied unchanged, even outside the box.
    const std::vector<double> with_prefix = complete_prefix_stable_point(1, 2, {1e6}, Domain(3, -5, 5), 0.8);
    // The two filled coordinates equal those of the run without a prefix. Each is generated by its
    // position in the point, not by its position among the missing coordinates.
    EXPECT_EQ(with_prefix, (std::vector<double>{1e6, in_three[1], in_three[2]}));
    EXPECT_EQ(complete_prefix_stable_point(1, 2, {1, 2, 3}, Domain(3, -5, 5), 0.8), (std::vector<double>{1, 2, 3}));
}

TEST(CorePoints, EmptyCountGivesNoPoints) {
    EXPECT_TRUE(prefix_stable_latin_hypercube_points_in_domain(1, 2, Domain(2, 0, 1), 0).empty());
    EXPECT_TRUE(deterministic_stratified_points_in_domain(1, 2, Domain(2, 0, 1), 0).empty());
    EXPECT_TRUE(prefix_stable_latin_hypercube_centers(1, 2, Domain(2, 0, 1), 0, 0.5).empty());
}

TEST(CorePoints, FailuresInCheckOrder) {
    const Domain unit(2, 0, 1);
    const Domain empty(0, 0, 1);
    const Domain mismatched = box({0}, {1, 1});
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // Several rows break more than one rule, so their message shows which check runs first. The
    // scale factor is checked before the bounds and before the sample count, and the count before
    // the dimension. When completing a point, the prefix length comes first, then the scale
    // factor, then the dimension: four given coordinates with factor 0.0 report the prefix.
    const Case cases[] = {
        {"domain scale factor must be in (0, 1]", [&] { (void)centered_scaled_domain(unit, 0.0); }},
        {"domain scale factor must be in (0, 1]", [&] { (void)centered_scaled_domain(unit, 1.5); }},
        {"domain scale factor must be in (0, 1]", [&] { (void)centered_scaled_domain(unit, nan); }},
        {"domain scale factor must be in (0, 1]", [&] { (void)centered_scaled_domain(mismatched, -1.0); }},
        {"domain bound size mismatch", [&] { (void)centered_scaled_domain(mismatched, 0.5); }},
        {"latin hypercube sample count must be nonnegative",
         [&] { (void)prefix_stable_latin_hypercube_points_in_domain(1, 2, empty, -1); }},
        {"latin hypercube domain dimension must be positive",
         [&] { (void)prefix_stable_latin_hypercube_points_in_domain(1, 2, empty, 0); }},
        {"deterministic stratified sample count must be nonnegative",
         [&] { (void)deterministic_stratified_points_in_domain(1, 2, empty, -1); }},
        {"deterministic stratified domain dimension must be positive",
         [&] { (void)deterministic_stratified_points_in_domain(1, 2, empty, 0); }},
        {"domain scale factor must be in (0, 1]",
         [&] { (void)prefix_stable_latin_hypercube_centers(1, 2, empty, -1, 0.0); }},
        {"latin hypercube sample count must be nonnegative",
         [&] { (void)prefix_stable_latin_hypercube_centers(1, 2, empty, -1, 0.5); }},
        {"coordinate prefix is longer than the domain dimension",
         [] { (void)complete_prefix_stable_point(1, 2, {1, 2, 3, 4}, Domain(3, 0, 1), 0.0); }},
        {"domain scale factor must be in (0, 1]",
         [] { (void)complete_prefix_stable_point(1, 2, {1}, Domain(3, 0, 1), 2.0); }},
        {"latin hypercube domain dimension must be positive",
         [&] { (void)complete_prefix_stable_point(1, 2, {}, empty, 0.5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_invalid_argument(c.call, c.message);
    }
}

// ---------------------------------------------------------------- random matrices

TEST(CoreMatrices, Round12DividesByTenToTheTwelfth) {
    struct Case {
        const char* name;
        double input;
        double expected;
    };
    // The input is multiplied by 1e12, rounded to an integer and divided by 1e12, so 4e-13 becomes
    // 0.4 and then 0. Dividing matters because 1e12 is exact in a double while 1e-12 is not.
    const Case cases[] = {
        {"scale entry", 1.1547819846894583, 1.154781984689},
        {"negative", -0.29028467725446216, -0.290284677254},
        {"division, not multiplication by 1e-12", 1.1e-11, 11 / 1e12},
        {"below the last place", 4e-13, 0.0},
        {"integer", 100.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round12(c.input), c.expected);
    }
    EXPECT_NE(round12(1.1e-11), 11 * 1e-12);
}

TEST(CoreMatrices, RotationExamples) {
    Generator one(1);
    EXPECT_EQ(random_rotation_matrix(one, 1), (Points{{1.0}}));
    EXPECT_EQ(one, Generator(1)) << "n = 1 draws nothing";

    Generator two(1);
    // One plane rotation gives the pattern (c, s), (-s, c) with both entries rounded to 12
    // decimals.
    EXPECT_EQ(random_rotation_matrix(two, 2),
              (Points{{-0.290284677254, 0.956940335732}, {-0.956940335732, -0.290284677254}}));
}

TEST(CoreMatrices, RotationIsNearlyOrthogonalAndDrawsTwicePerStep) {
    const int n = 6;
    Generator generator(42);
    const Points matrix = random_rotation_matrix(generator, n);
    Generator expected_state(42);
    // Every step takes a draw from 0 to 30 and a draw from 0 to 1, so n = 6 consumes 2 * 5 = 10
    // outputs. Each draw uses one output whatever its range, so the comparison below checks the
    // number of draws, not the ranges.
    for (int draw = 0; draw < 2 * (n - 1); ++draw) {
        (void)uniform_int(expected_state, 0, draw % 2 == 0 ? 30 : 1);
    }
    EXPECT_EQ(generator, expected_state);

    for (int k = 2; k < n; ++k) {
        EXPECT_EQ(matrix[0][k], 0.0) << "row 0 is changed only by the first plane rotation";
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double dot = 0.0;
            for (int k = 0; k < n; ++k) {
                dot += matrix[i][k] * matrix[j][k];
            }
            // Rounding the entries to 12 decimals leaves the rows only approximately orthonormal,
            // hence a tolerance and not an exact comparison.
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-10) << i << "," << j;
        }
    }
}

TEST(CoreMatrices, AffineTakesOneOutputAndScalesRowsByTableEntries) {
    // For seed 4 the single row draws scale index 1.
    Generator four(4);
    // The scale for index k is 10^(k/16), so index 1 gives 1.154781984689 after rounding to 12
    // decimals.
    EXPECT_EQ(random_affine_matrix(four, 1), (Points{{1.154781984689}}));
    EXPECT_EQ(four, advanced(4, 1));

    const int n = 5;
    Generator first(77);
    Generator second(77);
    const Points matrix = random_affine_matrix(first, n);
    EXPECT_EQ(random_affine_matrix(second, n), matrix);
    EXPECT_EQ(first, advanced(77, 1));

    Generator replay(77);
    // Rebuilds the private generator of the rotation: the single output taken from the caller is
    // combined with a constant and mixed into a new seed. This is why the caller's generator
    // advances by one output whatever the size of the matrix.
    Generator rotation_generator(mix_seed(replay() ^ 0xA4411EULL));
    const Points rotation = random_rotation_matrix(rotation_generator, n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Rows are stretched by a factor in [1, 100], so the row norm is that factor.
        double norm_squared = 0.0;
        for (double entry : matrix[i]) {
            norm_squared += entry * entry;
        }
        const double scale = std::sqrt(norm_squared);
        EXPECT_GE(scale, 1.0 - 1e-9);
        EXPECT_LE(scale, 100.0 + 1e-8);
        // Inverts scale = 10^(k/16). The result must be close to a whole number, between 0 for a
        // factor of 1 and 32 for a factor of 100.
        const double k = 16.0 * std::log10(scale);
        EXPECT_NEAR(k, std::round(k), 1e-6);
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(matrix[i][j], rotation[i][j] * scale, 1e-9);
        }
    }
}

TEST(CoreMatrices, AffineGoldenMatrix) {
    // Pins the plane-rotation steps, the per-row scale seeds and the rounding after each step, entry for entry.
    Generator generator(77);
    // The row norms are about 36.517, 74.989 and 8.660, that is 10^(k/16) for k = 25, 30 and 15.
    EXPECT_EQ(random_affine_matrix(generator, 3), (Points{{13.974608842877, 33.737690197331, 0.0},
                                                          {61.100555699071, -25.308678839116, -35.349768324403},
                                                          {-3.771394103997, 1.562162586928, -7.63712350938}}));
}

TEST(CoreMatrices, NonPositiveDimensionFails) {
    // Both functions fail with the same message but leave different states behind: the rotation
    // checks before drawing anything, while the affine matrix has already taken its one output.
    for (std::int32_t n : {0, -3}) {
        SCOPED_TRACE(n);
        Generator rotation(1);
        expect_invalid_argument([&] { (void)random_rotation_matrix(rotation, n); },
                                "rotation matrix dimension must be positive");
        EXPECT_EQ(rotation, Generator(1));
        Generator affine(1);
        expect_invalid_argument([&] { (void)random_affine_matrix(affine, n); },
                                "rotation matrix dimension must be positive");
        EXPECT_EQ(affine, advanced(1, 1)) << "the affine draw happens before the check";
    }
}

}  // namespace
