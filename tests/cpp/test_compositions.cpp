/*
 * Pins down the composition functions, which turn a point and a list of component values into one
 * number. Tables of cases are run through the shared CompositionFunction interface or through
 * deferred constructor calls, covering results, class labels and error messages. Many error rows
 * break several rules at once, so the expected message also fixes which check comes first. Most
 * results are compared bit for bit, which means that reordering a sum or product in the library
 * can fail a test even when the formula stays right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "tolvarine/compositions.hpp"

namespace {

using test_support::expect_invalid_argument;
using test_support::inf;
using test_support::largest;
using test_support::nan;

using namespace Tolvarine;
using Values = std::vector<double>;
using Points = std::vector<std::vector<double>>;
using CompositionPtr = std::shared_ptr<const CompositionFunction>;

// Returns the base type so that one table can hold different compositions. Lists have to be
// written as Values{...} or Points{...} at the call, because a bare brace list cannot be deduced
// through the forwarded parameters.
template <class Composition, class... Args>
CompositionPtr make(Args&&... args) {
    return std::make_shared<const Composition>(std::forward<Args>(args)...);
}

// h(a) = 1 − e^(−a) as the deceptive compositions compute it.
double saturated(double a) {
    return -std::expm1(-a);
}

TEST(Compositions, CommonPointValues) {
    struct Case {
        const char* name;
        CompositionPtr composition;
        Values values;
        double expected;
    };
    // The power mean raises, weighs, sums and takes the root without dividing by the count:
    // exponent 0.5 on {4, 9} gives (2 + 3)² = 25, and weights {2, 1} with exponent 2 on {3, 4}
    // give √(2·9 + 16) = √34. The level well first forms the weighted sum, 1·1 + 2·0.5 = 2, and
    // then scales it by 1 + 0.5·sin(1.5·2). Smooth max subtracts the logarithm of the count, which
    // is why equal values come back unchanged.
    const Case cases[] = {
        {"none passes the single value", make<NoneComposition>(), {4.5}, 4.5},
        {"weights are not normalised", make<WeightedSumComposition>(Values{2, 3}), {1, 1}, 5},
        {"unit weights from a count", make_weighted_sum(3), {1, 2, 3}, 6},
        {"power mean exponent 2", make<PowerMeanComposition>(2, 2.0), {3, 4}, 5},
        {"power mean exponent 1 is the sum", make<PowerMeanComposition>(2, 1.0), {3, 4}, 7},
        {"power mean exponent 0.5", make<PowerMeanComposition>(2, 0.5), {4, 9}, 25},
        {"power mean weights enter once", make<PowerMeanComposition>(Values{2, 1}, 2.0), {3, 4}, std::sqrt(34.0)},
        {"power mean zero values", make<PowerMeanComposition>(2, 3.0), {0, 0}, 0},
        {"level well",
         make<LevelWellComposition>(Values{1, 2}, 0.5, 1.5),
         {1, 0.5},
         (std::sin(1.5 * 2.0) * 0.5 + 1.0) * 2.0},
        {"level well with epsilon 0 is the sum", make<LevelWellComposition>(2, 0.0, 3.0), {1, 2}, 3},
        {"max", make<MaxComposition>(), {1, 5, 3}, 5},
        {"smooth max of equal values is exact", make<SmoothMaxComposition>(3.0), {2.5, 2.5, 2.5}, 2.5},
        {"smooth max",
         make<SmoothMaxComposition>(1.0),
         {1, 2},
         2.0 + (std::log(std::exp(-1.0) + 1.0) - std::log(2.0)) / 1.0},
        {"constraint penalty", make<ConstraintPenaltyComposition>(2.0, 2.0), {1, 3}, 19},
        {"constraint penalty accepts a negative first value",
         make<ConstraintPenaltyComposition>(2.0, 2.0),
         {-1, 3},
         17},
        {"lexicographic decay 0 keeps the first", make<LexicographicComposition>(0.0), {7, 100, 1000}, 7},
        {"lexicographic running decay", make<LexicographicComposition>(0.5), {1, 2, 4}, 3},
        {"product", make<ProductComposition>(1.0), {1, 1}, 3},
        {"product overflow saturates", make<ProductComposition>(1.0), {1e200, 1e200, 0}, largest},
        {"max plus mean lambda 1 is the max", make<MaxPlusMeanComposition>(1.0), {1, 5, 3}, 5},
        {"max plus mean lambda 0 is the mean", make<MaxPlusMeanComposition>(0.0), {1, 5, 3}, 3},
        {"max plus mean", make<MaxPlusMeanComposition>(0.25), {2, 6}, 0.75 * 4.0 + 6.0 * 0.25},
        {"cvar half of three takes two", make<CvarComposition>(0.5), {1, 5, 3}, 4},
        {"cvar quantile 1 is the mean", make<CvarComposition>(1.0), {1, 5, 3}, 3},
        {"cvar takes at least one", make<CvarComposition>(0.01), {1, 5, 3}, 5},
    };
    // More rows traced: the penalty keeps the first value and adds rho times the powers of the
    // rest, 1 + 2·3² = 19. The lexicographic decay multiplies up from value to value, 1 + 0.5·2 +
    // 0.25·4 = 3. The product with alpha 1 is (1 + 1)(1 + 1) − 1 = 3, and 1e200 · 1e200 overflows,
    // so that row expects largest instead of infinity. Max plus mean puts lambda on the maximum:
    // 0.25·6 + 0.75·4 = 4.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These compositions do not use the point's coordinates, but apply rejects an empty point,
        // so a dummy one is passed.
        EXPECT_EQ(c.composition->apply({0.0}, c.values), c.expected);
    }
}

// The number of values averaged is the quantile times the count, rounded up. For six values 0.34 ·
// 6 = 2.04 takes three, which are both NaNs and 3, so the mean is NaN; were NaN ranked lowest, the
// result would be the plain number 2. For three values 1.02 takes two, (4 + 3) / 2 = 3.5.
TEST(Compositions, CvarRanksNanAboveNumbers) {
    const CvarComposition cvar(0.34);
    EXPECT_TRUE(std::isnan(cvar.apply({0.0}, {1, nan, 3, 2, nan, 0})));
    EXPECT_EQ(cvar.apply({0.0}, {1, 4, 3}), 3.5);
}

TEST(Compositions, ClassesAndLabels) {
    const Points centers{{0.0}};
    struct Case {
        CompositionPtr composition;
        CompositionClass expected_class;
        const char* label;
    };
    // The rows must stay in the numeric order of the enum, because the loop checks each class
    // against a running counter.
    const Case cases[] = {
        {make<NoneComposition>(), CompositionClass::None, "NONE"},
        {make_weighted_sum(2), CompositionClass::CpmWeightedSum, "CPM-SUM"},
        {make<PowerMeanComposition>(1, 2.0), CompositionClass::CpmPowerMean, "CPM-PMEAN"},
        {make<LevelWellComposition>(1, 0.1, 1.0), CompositionClass::CpmLevelWell, "CPM-LWELL"},
        {make<MaxComposition>(), CompositionClass::CpmMax, "CPM-MAX"},
        {make<SmoothMaxComposition>(1.0), CompositionClass::CpmSmoothMax, "CPM-SMOOTHMAX"},
        {make<ConstraintPenaltyComposition>(1.0, 2.0), CompositionClass::CpmConstraintPenalty, "CPM-CONSTR"},
        {make<LexicographicComposition>(0.5), CompositionClass::CpmLexicographic, "CPM-LEX"},
        {make<ProductComposition>(1.0), CompositionClass::CpmProduct, "CPM-PROD"},
        {make<MaxPlusMeanComposition>(0.5), CompositionClass::CpmMaxPlusMean, "CPM-MAXMEAN"},
        {make<CvarComposition>(0.5), CompositionClass::CpmCvar, "CPM-CVAR"},
        {make<DeceptiveSoftmaxComposition>(centers, 1.0, Values{}), CompositionClass::DpmSoftmax, "DPM-SOFTMAX"},
        {make<DeceptiveBgSoftmaxComposition>(centers, 1.0, 1.0, 1.0, Values{}), CompositionClass::DpmBgSoftmax,
         "DPM-BGSOFTMAX"},
    };
    int expected_value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.composition->composition_class(), c.expected_class);
        // The increment inside the macro is sound, as EXPECT_EQ evaluates its arguments once. The
        // 13 rows cover the values 0 to 12.
        EXPECT_EQ(static_cast<int>(c.expected_class), expected_value++);
        EXPECT_EQ(to_string(c.expected_class), c.label);
    }
    // 13 is the first value past the last class and has to move when a class is added; −1 covers
    // the other side.
    EXPECT_EQ(to_string(static_cast<CompositionClass>(13)), "UNKNOWN");
    EXPECT_EQ(to_string(static_cast<CompositionClass>(-1)), "UNKNOWN");
}

// Parameters are first checked for being finite, in argument order, and only then for their
// ranges. So LevelWellComposition(1, 2.0, nan) complains about alpha although epsilon is out of
// range too. The order is part of the contract here: swapping two checks in a constructor changes
// which message a caller sees.
TEST(Compositions, ConstructorChecksInOrder) {
    // Both centres are valid and of equal dimension, so rows using them can fail only on biases or
    // scalar parameters.
    const Points two_centers{{0, 0}, {1, 1}};
    struct Case {
        // Construction is deferred into a callable so that the exception is thrown inside the
        // check and not while the table is being built.
        std::function<void()> construct;
        const char* message;
    };
    // Lists are walked element by element: Values{-1, nan} stops at the negative weight and never
    // reaches the NaN. In the same way centres {0, nan} and {1, 1, 1} report the non-finite
    // coordinate before the size mismatch. The first bias has a small tolerance around zero: 1e-13
    // passes and lets the next check fail, while −1e-11 is refused. An empty bias list is allowed,
    // so rows with Values{} get through to the sharpness checks.
    const Case cases[] = {
        {[] { (void)WeightedSumComposition(Values{}); }, "weighted sum needs at least one weight"},
        {[] { (void)WeightedSumComposition(Values{1, inf}); }, "weights must be finite"},
        {[] { (void)WeightedSumComposition(Values{-1, nan}); }, "weights must be nonnegative"},
        {[] { (void)WeightedSumComposition(0); }, "weighted sum needs at least one component"},
        {[] { (void)make_weighted_sum(0); }, "weighted sum needs at least one component"},
        {[] { (void)PowerMeanComposition(Values{}, nan); }, "power mean needs at least one weight"},
        {[] { (void)PowerMeanComposition(Values{nan}, nan); }, "weights must be finite"},
        {[] { (void)PowerMeanComposition(Values{1}, inf); }, "power mean exponent must be finite"},
        {[] { (void)PowerMeanComposition(Values{1}, 0.0); }, "power mean exponent must be positive"},
        {[] { (void)PowerMeanComposition(0, nan); }, "power mean needs at least one component"},
        {[] { (void)PowerMeanComposition(2, -1.0); }, "power mean exponent must be positive"},
        {[] { (void)LevelWellComposition(Values{}, nan, nan); }, "level well needs at least one weight"},
        {[] { (void)LevelWellComposition(Values{-1}, nan, nan); }, "weights must be nonnegative"},
        {[] { (void)LevelWellComposition(0, nan, nan); }, "level well needs at least one component"},
        {[] { (void)LevelWellComposition(1, nan, nan); }, "level-well epsilon must be finite"},
        {[] { (void)LevelWellComposition(1, 2.0, nan); }, "level-well alpha must be finite"},
        {[] { (void)LevelWellComposition(1, 1.0, -1.0); }, "level-well epsilon must be in [0, 1)"},
        {[] { (void)LevelWellComposition(Values{1}, -0.1, -1.0); }, "level-well epsilon must be in [0, 1)"},
        {[] { (void)LevelWellComposition(1, 0.5, -1.0); }, "level-well alpha must be nonnegative"},
        {[] { (void)SmoothMaxComposition(inf); }, "smoothmax beta must be finite"},
        {[] { (void)SmoothMaxComposition(0.0); }, "smoothmax beta must be positive"},
        {[] { (void)ConstraintPenaltyComposition(nan, nan); }, "constraint-penalty rho must be finite"},
        {[] { (void)ConstraintPenaltyComposition(-1.0, inf); }, "constraint-penalty exponent must be finite"},
        {[] { (void)ConstraintPenaltyComposition(-1.0, 0.0); }, "constraint-penalty rho must be nonnegative"},
        {[] { (void)ConstraintPenaltyComposition(0.0, 0.0); }, "constraint-penalty exponent must be positive"},
        {[] { (void)LexicographicComposition(nan); }, "lexicographic decay must be finite"},
        {[] { (void)LexicographicComposition(1.5); }, "lexicographic decay must be in [0, 1]"},
        {[] { (void)ProductComposition(-inf); }, "product alpha must be finite"},
        {[] { (void)ProductComposition(0.0); }, "product alpha must be positive"},
        {[] { (void)MaxPlusMeanComposition(nan); }, "max-plus-mean lambda must be finite"},
        {[] { (void)MaxPlusMeanComposition(-0.1); }, "max-plus-mean lambda must be in [0, 1]"},
        {[] { (void)CvarComposition(inf); }, "CVaR quantile must be finite"},
        {[] { (void)CvarComposition(0.0); }, "CVaR quantile must be in (0, 1]"},
        {[] { (void)CvarComposition(1.5); }, "CVaR quantile must be in (0, 1]"},
        {[] { (void)DeceptiveSoftmaxComposition({}, nan, Values{1}); }, "deceptive softmax needs at least one center"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, nan, Values{0}); },
         "deceptive softmax bias/center size mismatch"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, nan, Values{0.5, 1}); }, "first DPM bias must be zero"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, nan, Values{1e-13, nan}); }, "DPM biases must be finite"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, nan, Values{0, -1}); }, "DPM biases must be nonnegative"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, nan, Values{}); }, "softmax sharpness must be finite"},
        {[&] { (void)DeceptiveSoftmaxComposition(two_centers, -1.0, Values{}); },
         "softmax sharpness must be nonnegative"},
        {[] { (void)DeceptiveSoftmaxComposition({{0, 0}, {1, 1, 1}}, 1.0, Values{}); },
         "deceptive centers must have common dimension"},
        {[] { (void)DeceptiveSoftmaxComposition({{0, nan}, {1, 1, 1}}, 1.0, Values{}); },
         "deceptive centers must be finite"},
        {[] { (void)DeceptiveBgSoftmaxComposition({}, nan, nan, nan, Values{1}); },
         "deceptive bg softmax needs at least one center"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, nan, nan, nan, Values{0, 1, 2}); },
         "deceptive bg softmax bias/center size mismatch"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, nan, nan, nan, Values{-1e-11, 0}); },
         "first DPM bias must be zero"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, inf, nan, nan, Values{}); },
         "softmax sharpness must be finite"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, -1.0, nan, nan, Values{}); },
         "background strength must be finite"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, -1.0, -1.0, inf, Values{}); },
         "background sharpness must be finite"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, -1.0, -1.0, -1.0, Values{}); },
         "softmax sharpness must be nonnegative"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, 0.0, -1.0, -1.0, Values{}); },
         "background strength must be nonnegative"},
        {[&] { (void)DeceptiveBgSoftmaxComposition(two_centers, 0.0, 0.0, -1.0, Values{}); },
         "background sharpness must be nonnegative"},
        {[] { (void)DeceptiveBgSoftmaxComposition({{0}, {1, 1}}, 1.0, 1.0, 1.0, Values{}); },
         "deceptive bg centers must have common dimension"},
        {[] { (void)DeceptiveBgSoftmaxComposition({{0}, {inf}}, 1.0, 1.0, 1.0, Values{}); },
         "deceptive bg centers must be finite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Compares the message as well as the exception type; the type alone could not tell which
        // check fired.
        expect_invalid_argument(c.construct, c.message);
    }
}

TEST(Compositions, ApplyChecksInOrder) {
    // With two centres in two dimensions, a valid call needs two values and a point of length two.
    // The rows below break one or both of these.
    const CompositionPtr softmax = make<DeceptiveSoftmaxComposition>(Points{{0, 0}, {1, 1}}, 1.0, Values{});
    const CompositionPtr bg_softmax =
        make<DeceptiveBgSoftmaxComposition>(Points{{0, 0}, {1, 1}}, 1.0, 1.0, 1.0, Values{});
    struct Case {
        const char* name;
        std::function<double()> call;
        const char* message;
    };
    // The component list is checked before the point: empty values with an empty point report the
    // missing component, and softmax with one value and a one-dimensional point reports the count.
    // raw_apply does not pass through the checks of apply but has its own, with wording that
    // differs between the common-point and the deceptive family. The power mean stops at −1 before
    // it sees the NaN. The constraint penalty refuses a negative value only after the first, since
    // just those are raised to a power.
    const Case cases[] = {
        {"no values before an empty point", [] { return MaxComposition().apply({}, {}); },
         "composition requires at least one component"},
        {"empty point", [] { return MaxComposition().apply({}, {1}); }, "composition point must not be empty"},
        {"none with two values", [] { return NoneComposition().apply({0}, {1, 2}); },
         "no composition requires exactly one component"},
        {"weighted sum count", [] { return make_weighted_sum(2)->apply({0}, {1, 2, 3}); },
         "weight/component size mismatch"},
        {"power mean count", [] { return PowerMeanComposition(2, 2.0).apply({0}, {1}); },
         "weight/component size mismatch"},
        {"level well count", [] { return LevelWellComposition(2, 0.1, 1.0).apply({0}, {1}); },
         "weight/component size mismatch"},
        {"power mean negative value", [] { return PowerMeanComposition(3, 2.0).apply({0}, {1, -1, nan}); },
         "power mean components must be nonnegative"},
        {"constraint penalty negative later value",
         [] { return ConstraintPenaltyComposition(2.0, 2.0).apply({0}, {1, -1}); }, "power input must be nonnegative"},
        {"common raw apply without values", [] { return MaxComposition().raw_apply({}, {}); },
         "common-point composition requires at least one component"},
        {"deceptive raw apply without values", [&] { return softmax->raw_apply({}, {}); },
         "deceptive composition requires at least one component"},
        {"deceptive raw apply with empty point", [&] { return softmax->raw_apply({}, {1, 2}); },
         "deceptive composition point must not be empty"},
        {"softmax count before point", [&] { return softmax->apply({0}, {1}); }, "deceptive component size mismatch"},
        {"softmax point", [&] { return softmax->apply({0, 0, 0}, {1, 2}); }, "deceptive point dimension mismatch"},
        {"bg softmax count", [&] { return bg_softmax->apply({0}, {1, 2, 3}); }, "deceptive bg component size mismatch"},
        {"bg softmax point", [&] { return bg_softmax->apply({0}, {1, 2}); }, "deceptive bg point dimension mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned number is dropped; only the exception matters.
        expect_invalid_argument([&] { c.call(); }, c.message);
    }
}

// In these cases the first component has weight 1 before normalising, and the others are scaled by
// g, the saturated squared distance from the point to the first centre. At that centre g is 0, so
// the first component comes out alone, whatever the other biases are. A bias is added to its
// component before weighing.
TEST(Compositions, DeceptiveValues) {
    const Points three_centers{{0, 0}, {1, 1}, {-2, 3}};
    const Values three_values{1.25, 3, 5};
    // 0.25 is the squared distance from 0.5 to the first centre at 0, and the 1.0 below is that
    // from 1 to 0.
    const double g_quarter = saturated(0.25);
    const double g_one = saturated(1.0);
    struct Case {
        const char* name;
        CompositionPtr composition;
        Values x;
        Values values;
        double expected;
    };
    // In the row with sharpness 0 the softmax no longer prefers a near centre: the weights are 1,
    // g and g, the biased values 2 + 0, 3 + 1 and 4 + 2. With equal distances the softmax factors
    // are equal too, leaving weights 1 and g for the values 1 and 3 + 2. A first bias of 1e-13 is
    // tolerated by the constructor yet still added, hence 1.25 + 1e-13. Far out, g reaches 1 and
    // the background evens out the weights, so {2, 4} gives 3.
    const Case cases[] = {
        {"one centre: the weight cancels",
         make<DeceptiveSoftmaxComposition>(Points{{1, 2}}, 5.0, Values{}),
         {7, -3},
         {4},
         4},
        {"bg, one centre",
         make<DeceptiveBgSoftmaxComposition>(Points{{1, 2}}, 5.0, 2.0, 0.5, Values{}),
         {7, -3},
         {4},
         4},
        {"at the first centre",
         make<DeceptiveSoftmaxComposition>(three_centers, 0.7, Values{}),
         {0, 0},
         three_values,
         1.25},
        {"at the first centre with biases",
         make<DeceptiveSoftmaxComposition>(three_centers, 0.7, Values{1e-13, 10, 20}),
         {0, 0},
         three_values,
         1.25 + 1e-13},
        {"bg at the first centre",
         make<DeceptiveBgSoftmaxComposition>(three_centers, 0.0, 3.0, 2.0, Values{0, 10, 20}),
         {0, 0},
         three_values,
         1.25},
        {"sharpness 0 weighs the others by g",
         make<DeceptiveSoftmaxComposition>(Points{{0}, {4}, {9}}, 0.0, Values{0, 1, 2}),
         {0.5},
         {2, 3, 4},
         (2.0 + (4.0 * g_quarter + 6.0 * g_quarter)) / (1.0 + g_quarter + g_quarter)},
        {"equal distances",
         make<DeceptiveSoftmaxComposition>(Points{{0}, {2}}, 1.0, Values{0, 2}),
         {1},
         {1, 3},
         (1.0 + 5.0 * g_one) / (1.0 + g_one)},
        {"bg far from every centre mixes evenly",
         make<DeceptiveBgSoftmaxComposition>(Points{{0}, {10}}, 0.0, 3.0, 1.0, Values{}),
         {1e6},
         {2, 4},
         3},
        {"bg background strength 0 is the softmax",
         make<DeceptiveBgSoftmaxComposition>(Points{{0}, {2}}, 1.0, 0.0, 1.0, Values{0, 2}),
         {1},
         {1, 3},
         (1.0 + 5.0 * g_one) / (1.0 + g_one)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Allows a few units in the last place, since the expected expressions need not round in
        // the same order as the library.
        EXPECT_DOUBLE_EQ(c.composition->apply(c.x, c.values), c.expected);
    }
    // Bit-exact away from the centres: pins the order of every product and sum in the weights.
    EXPECT_EQ(DeceptiveSoftmaxComposition(three_centers, 0.7, Values{0, 0.3, 1.7}).apply({1.42, -0.46}, three_values),
              2.2035294805513863);
    EXPECT_EQ(DeceptiveBgSoftmaxComposition(three_centers, 0.7, 0.6, 0.45, Values{0, 0.3, 1.7})
                  .apply({1.42, -0.46}, three_values),
              2.6989243815050923);
    // Centres too far to weigh anything leave those bits alone, also past the centres kept on the stack.
    Points many_centers = three_centers;
    // Values and biases must grow together with the centres, as both sizes are checked against the
    // number of centres.
    Values many_values = three_values;
    Values many_biases{0, 0.3, 1.7};
    // Adds 17 centres to the three, 20 in total. Their squared distance from the point is about
    // 2e12, so with sharpness 0.7 the exponential underflows to exactly 0 and the result must not
    // change by a single bit.
    for (int k = 0; k < 17; ++k) {
        many_centers.push_back({1e6, -1e6 - k});
        // Values of 1000 and more would visibly shift a result near 2.2 if one of these centres
        // kept any weight.
        many_values.push_back(1e3 + k);
        many_biases.push_back(k);
    }
    EXPECT_EQ(DeceptiveSoftmaxComposition(many_centers, 0.7, many_biases).apply({1.42, -0.46}, many_values),
              2.2035294805513863);
    // The first component is exact at its centre, whatever the others hold.
    EXPECT_EQ(DeceptiveSoftmaxComposition(three_centers, 0.7, Values{}).apply({0, 0}, {1.25, 1e300, 7}), 1.25);
    // The background must vanish at the first centre as well. A weight that was merely tiny would
    // be exposed by 1e300, whereas a weight of exactly 0 leaves 1.25 untouched.
    EXPECT_EQ(DeceptiveBgSoftmaxComposition(three_centers, 0.7, 1.0, 1.0, Values{}).apply({0, 0}, {1.25, 1e300, 7}),
              1.25);
}

}  // namespace
