/*
 * Checks how a FunctionBuilder turns a set of components into one evaluable function, and how its
 * detail helpers treat domains, value transforms and component values. A point is moved by each
 * component's coordinate transform, mapped from the function's box into the child's box and given
 * to the child, whose excess over its own optimum is then scaled and composed with the others.
 * Small factories at the top build components with known answers, so expected values can be worked
 * out by hand. Comparisons are mostly exact, because the order of floating-point operations and
 * rounding is part of what is being held fixed. A failed component shows up as an infinite result,
 * while wrong shapes and bad configuration throw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builder/built_function.hpp"
#include "test_support.hpp"
#include "tolvarine/basic.hpp"
#include "tolvarine/builder.hpp"
#include "tolvarine/compositions.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace {

using test_support::expect_invalid_argument;
using test_support::expect_invalid_arguments;
using test_support::inf;
using test_support::largest;
using test_support::nan;

using namespace Tolvarine;
using Point = std::vector<double>;
using Points = std::vector<std::vector<double>>;
using TransformPtr = std::shared_ptr<const CoordinateTransform>;
using ValueTransformPtr = std::shared_ptr<const ValueTransform>;

// Takes separate bounds per coordinate, where the Domain constructor used elsewhere here gives one
// range to them all. Nothing is checked at this point, so a test can build a zero-width coordinate
// such as [2, 2].
Domain box(Point lower, Point upper) {
    Domain domain;
    domain.lower = std::move(lower);
    domain.upper = std::move(upper);
    return domain;
}

// The assigned and target points are both the origin, so the transform adds no shift and a child's
// input depends only on the box mapping.
TransformPtr identity(int dimension) {
    return std::make_shared<const IdentityTransform>(dimension, Point(dimension, 0.0), Point(dimension, 0.0), 0);
}

ValueTransformPtr identity_value() {
    return std::make_shared<const IdentityValueTransform>();
}

// A basic child whose optimum is placed at `assigned` of the function's box, as function construction does.
ResolvedComponent basic_component(BasicFunctionId id, const Domain& function_domain, const Point& assigned,
                                  std::uint64_t rotation_seed) {
    ResolvedComponent component;
    const int dimension = static_cast<int>(assigned.size());
    component.primitive = make_basicf_ptr(id, dimension);
    component.domain = component.primitive->default_domain();
    component.child_xopt = component.primitive->x_opt;
    component.child_fopt = component.primitive->f_opt;
    // The transform works in the function's box, so the child's optimum is first carried there as
    // the target. At evaluation the assigned point goes to this target, and the box mapping then
    // takes it back to child_xopt.
    Point target = detail::map_point_between_domains(component.child_xopt, component.domain, function_domain);
    component.transform = std::make_shared<const RotationTransform>(dimension, assigned, target, rotation_seed);
    component.value_transform = identity_value();
    return component;
}

// A child given as a scalar evaluator on [−1, 1]^dimension, seen through the identity from the default box.
ResolvedComponent scalar_component(int dimension, ScalarEvaluator evaluator, double child_fopt = 0.0) {
    ResolvedComponent component;
    component.scalar_evaluator = std::move(evaluator);
    component.domain = Domain(dimension, -1.0, 1.0);
    // The origin is the middle of [−1, 1], and its size has to equal the child's dimension or
    // add_component refuses the component.
    component.child_xopt = Point(dimension, 0.0);
    component.child_fopt = child_fopt;
    component.transform = identity(dimension);
    component.value_transform = identity_value();
    return component;
}

// The input is ignored, so a test's expected value comes only from value, child_fopt, the scale
// and the composition. For example value 3.5 with child_fopt 1.0 contributes 2.5 before scaling.
ResolvedComponent constant_component(int dimension, double value, double child_fopt = 0.0) {
    return scalar_component(dimension, [value](const Point&) { return value; }, child_fopt);
}

// Reports whichever class it is told to, without being an object of that class.
class MislabelledValueTransform final : public ValueTransform {
public:
    explicit MislabelledValueTransform(ValueTransformClass reported) : reported_(reported) {}
    ValueTransformClass transform_class() const override { return reported_; }
    double raw_apply(double u) const override { return u; }

private:
    ValueTransformClass reported_;
};

// A dimension of −1 is refused while the domain is being made, before the function's own check,
// whereas 0 gets past the domain and is caught by that later check. The differing messages pin
// this order.
TEST(FunctionBuilder, ConfigurationChecks) {
    expect_invalid_arguments({
        {"negative dimension fails in the domain", [] { FunctionBuilder builder(-1); },
         "domain dimension must be nonnegative"},
        {"zero dimension", [] { FunctionBuilder builder(0); }, "function dimension must be positive"},
        {"empty domain", [] { FunctionBuilder(2).domain(Domain(0, 0, 1)); }, "domain must have positive dimension"},
        {"null composition", [] { FunctionBuilder(2).composition(nullptr); }, "composition is null"},
        {"scalar without components", [] { (void)FunctionBuilder(2).build_scalar(); },
         "cannot build function without components"},
        {"batch without components", [] { (void)FunctionBuilder(2).build(); },
         "cannot build function without components"},
        {"runtime map of different boxes",
         [] { (void)detail::make_runtime_domain_map(Domain(2, 0, 1), Domain(3, 0, 1)); },
         "runtime domain map dimension mismatch"},
    });
}

// Each case damages an otherwise valid component and names the one message expected. Several cases
// carry more than one fault, so the message also shows which check runs first.
TEST(FunctionBuilder, AddComponentChecksInOrderAndLeavesTheBuilderUnchanged) {
    const auto subspace =
        std::make_shared<const SubspaceRotationTransform>(2, std::vector<int>{1}, Point{0.0}, Point{0.0}, 3);
    struct Case {
        const char* name;
        std::function<void(ResolvedComponent&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"no child, no transforms",
         [](ResolvedComponent& c) {
             // Resetting the component also clears both transforms, and the scale is NaN as well,
             // yet the absence of a child must be what gets reported.
             c = ResolvedComponent{};
             c.scale_factor = nan;
         },
         "component needs a primitive, scalar evaluator, or batch evaluator"},
        {"no coordinate transform",
         [](ResolvedComponent& c) {
             c.transform = nullptr;
             c.value_transform = nullptr;
         },
         "coordinate transform is null"},
        {"no value transform", [](ResolvedComponent& c) { c.value_transform = nullptr; }, "value transform is null"},
        {"child optimum value", [](ResolvedComponent& c) { c.child_fopt = inf; },
         "component child_fopt must be finite"},
        {"scale not finite", [](ResolvedComponent& c) { c.scale_factor = nan; },
         "component scale_factor must be finite"},
        {"scale zero", [](ResolvedComponent& c) { c.scale_factor = 0.0; }, "component scale_factor must be positive"},
        {"transform input", [](ResolvedComponent& c) { c.transform = identity(3); },
         "component transform input dimension mismatch"},
        {"child box", [](ResolvedComponent& c) { c.domain = Domain(3, -1, 1); },
         "component transform output dimension mismatch"},
        {"subspace output against the child box", [&](ResolvedComponent& c) { c.transform = subspace; },
         "component transform output dimension mismatch"},
        {"child optimum point", [](ResolvedComponent& c) { c.child_xopt = {0.0}; },
         "component child_xopt dimension mismatch"},
        {"primitive reads more than the component gives",
         [](ResolvedComponent& c) { c.primitive = make_basicf_ptr(BasicFunctionId::Sphere, 3); },
         "component primitive dimension mismatch"},
    };
    FunctionBuilder builder(2);
    // This valid component stays in the builder throughout, as a witness that the rejected ones
    // leave nothing behind.
    builder.add_component(constant_component(2, 1.5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResolvedComponent component = constant_component(2, 7.0);
        c.spoil(component);
        expect_invalid_argument([&] { builder.add_component(component); }, c.message);
    }
    // The default composition adds components up, so if even one rejected component worth 7.0 had
    // been kept, the result would be 8.5 or more instead of 1.5.
    EXPECT_EQ(builder.build_scalar()({0.25, 0.5}), 1.5);
}

TEST(FunctionBuilder, RuntimeValueTransformNeedsTheReportedClass) {
    struct Case {
        ValueTransformClass reported;
        const char* message;
    };
    const Case cases[] = {
        {ValueTransformClass::CosineZero, "cosine-zero value transform type mismatch"},
        {ValueTransformClass::Oscillatory, "oscillatory value transform type mismatch"},
        {ValueTransformClass::Power, "power value transform type mismatch"},
        {ValueTransformClass::Huber, "huber value transform type mismatch"},
        {ValueTransformClass::Log, "log value transform type mismatch"},
        {ValueTransformClass::SoftplusThreshold, "softplus-threshold value transform type mismatch"},
        {ValueTransformClass::DeadZone, "dead-zone value transform type mismatch"},
        {ValueTransformClass::Saturating, "saturating value transform type mismatch"},
        {ValueTransformClass::PiecewisePower, "piecewise-power value transform type mismatch"},
        {ValueTransformClass::NoisySmooth, "noisy-smooth value transform type mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_invalid_argument([&] { detail::make_runtime_value_transform(MislabelledValueTransform(c.reported)); },
                                c.message);
    }

    FunctionBuilder builder(1);
    ResolvedComponent mixed = constant_component(1, 1.0);
    mixed.value_transform = std::make_shared<const MislabelledValueTransform>(ValueTransformClass::Mixed);
    // std::invalid_argument derives from std::logic_error, so it has to be caught first.
    // EXPECT_THROW with std::logic_error would accept both and could not tell them apart, and it
    // would not check the message either.
    try {
        builder.add_component(mixed);
        ADD_FAILURE() << "expected std::logic_error";
    } catch (const std::invalid_argument&) {
        ADD_FAILURE() << "expected a logic error, not an invalid argument";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "mixed value transform is not a concrete runtime transform");
    }
    EXPECT_THROW(detail::make_runtime_value_transform(MislabelledValueTransform(ValueTransformClass::Mixed)),
                 std::logic_error);
    // None needs no parameters from the object, so a mislabelled object is accepted and becomes
    // kind 0.
    EXPECT_EQ(detail::make_runtime_value_transform(MislabelledValueTransform(ValueTransformClass::None)).kind, 0);
}

TEST(FunctionBuilder, RuntimeValueTransformMatchesTheCheckedTransform) {
    // Power appears twice, with an exponent argument above and below one. A transform class added
    // to the library needs its own entry here to have its two forms compared.
    const std::vector<ValueTransformPtr> transforms{
        std::make_shared<const IdentityValueTransform>(),
        std::make_shared<const CosineZeroValueTransform>(0.7),
        std::make_shared<const OscillatoryValueTransform>(0.3, 2.5),
        std::make_shared<const PowerValueTransform>(1.5, 3.0),
        std::make_shared<const PowerValueTransform>(2.0, 0.5),
        std::make_shared<const HuberValueTransform>(2.0),
        std::make_shared<const LogValueTransform>(0.8),
        std::make_shared<const SoftplusThresholdValueTransform>(1.0, 2.0),
        std::make_shared<const DeadZoneValueTransform>(0.5, 1.7),
        std::make_shared<const SaturatingValueTransform>(4.0, 0.6),
        std::make_shared<const PiecewisePowerValueTransform>(1.2, 2.0, 0.7),
    };
    const double inputs[] = {0.0, 0.3, 1.2, 1.7, 25.0, 1e6};
    for (const auto& transform : transforms) {
        SCOPED_TRACE(to_string(transform->transform_class()));
        const auto runtime = detail::make_runtime_value_transform(*transform);
        EXPECT_EQ(runtime.kind, static_cast<int>(transform->transform_class()));
        for (const double u : inputs) {
            // The match is exact, without a tolerance, so a rewrite that is equal in algebra but
            // rounds differently fails here.
            EXPECT_EQ(detail::apply_runtime_value_transform(runtime, u), transform->apply(u)) << "u=" << u;
        }
    }

    // The runtime form multiplies epsilon into the second sine before the first sine.
    const auto noisy = detail::make_runtime_value_transform(NoisySmoothValueTransform(0.4, 3.0));
    EXPECT_EQ(noisy.kind, 10);
    for (const double u : inputs) {
        // The parentheses fix the evaluation order and must not be tidied up: epsilon multiplies
        // sin(3u) first, that product multiplies the second sine, and only then come the 1 and the
        // final u.
        const double expected = (std::sin((3.0 * 0.371) * u + 1.2345) * (std::sin(3.0 * u) * 0.4) + 1.0) * u;
        EXPECT_EQ(detail::apply_runtime_value_transform(noisy, u), expected) << "u=" << u;
    }

    // Points where the two operation orders round differently, so the order itself is pinned.
    struct NoisyCase {
        double epsilon;
        double alpha;
        double u;
        double runtime;
        double checked;
    };
    // The two expected columns differ only in their last digits, for example 4.859822113910437
    // against 4.859822113910438. Changing either form to match the other therefore breaks one of
    // the two checks below.
    const NoisyCase noisy_cases[] = {
        {0.9, 12.5, 7.0, 4.859822113910437, 4.859822113910438},
        {0.37, 1.3, 40.0, 54.519902189033836, 54.51990218903383},
    };
    for (const auto& c : noisy_cases) {
        SCOPED_TRACE(c.u);
        const NoisySmoothValueTransform checked(c.epsilon, c.alpha);
        EXPECT_EQ(detail::apply_runtime_value_transform(detail::make_runtime_value_transform(checked), c.u), c.runtime);
        EXPECT_EQ(checked.apply(c.u), c.checked);
    }

    // The builder's form is unchecked (an exponent the class refuses) but guarded; a class without a row is the
    // identity.
    const detail::ValueFormula power = detail::class_row(ValueTransformClass::Power)->formula;
    // 10 to the power 400 is far above the double limit of about 1.8e308, so the guarded form
    // returns `largest` where a plain power would give infinity.
    EXPECT_EQ(detail::apply_runtime_value_transform({3, {1.0, 400.0, 1.0}, power}, 10.0), largest);
    // The parameters of 5.0 have no effect because no formula is supplied, so 2.5 comes back as it
    // went in.
    EXPECT_EQ(detail::apply_runtime_value_transform({42, {5.0, 5.0, 5.0}}, 2.5), 2.5);
    EXPECT_EQ(
        detail::make_runtime_value_transform(MislabelledValueTransform(static_cast<ValueTransformClass>(42))).formula,
        detail::unchanged_value);
}

// Success is reported by the return value, and the result is written to out only on success. With
// an optimum of 1.0 and a scale of 2.0, a raw value of 1.1 gives an excess of 0.1 and a result of
// about 0.2.
TEST(FunctionBuilder, FinalizeComponentValue) {
    detail::EvaluableComponent component;
    component.child_fopt = 1.0;
    component.scale_factor = 2.0;
    struct Case {
        const char* name;
        double raw;
        bool ok;
        double expected;
    };
    // The overflow case has a finite raw value: 1e308 minus 1 is still 1e308, and doubling it
    // passes the double limit. Finiteness must therefore be checked after scaling as well as
    // before.
    const Case cases[] = {
        {"excess scaled and rounded", 1.1, true, detail::stable_numeric_value((1.1 - 1.0) * 2.0)},
        {"exact optimum", 1.0, true, 0.0},
        {"undershoot within 1e-12 counts as the optimum", 1.0 - 5e-13, true, 0.0},
        {"undershoot beyond 1e-12 fails", 1.0 - 2e-12, false, -7.0},
        {"nan fails", nan, false, -7.0},
        {"infinity fails", inf, false, -7.0},
        {"scaled overflow fails", 1e308, false, -7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // −7.0 is a marker that no successful case can produce, so finding it afterwards proves
        // that a failed call left out untouched.
        double out = -7.0;
        EXPECT_EQ(detail::finalize_component_value(component, c.raw, out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FunctionBuilder, MapComponentDomainExtrapolatesAndCentresZeroWidths) {
    // The middle source coordinate is [2, 2]. Its stored width is 0, and dividing by that would
    // give NaN or infinity, so the mapping has to treat it separately.
    const auto map = detail::make_runtime_domain_map(box({-1, 2, 0}, {1, 2, 1}), box({-5, -5, 0}, {5, 5, 10}));
    EXPECT_EQ(map.source_width, (Point{2, 0, 1}));
    EXPECT_EQ(map.target_width, (Point{10, 10, 10}));
    // The output starts with four entries although the map has three, so the call must resize it
    // as well as overwrite it.
    Point z{9, 9, 9, 9};
    detail::map_component_domain(map, {0.1, 123.0, 2.0}, z);
    // The first value is (0.1 + 1) / 2 × 10 − 5, about 0.5. The second is the middle of [−5, 5]
    // whatever the input of 123 says. The third lies outside its source interval [0, 1] and lands
    // at 20, beyond the target's upper bound of 10, so nothing is clamped.
    EXPECT_EQ(z, (Point{((0.1 - -1.0) / 2.0) * 10.0 + -5.0, 0.0, 20.0}));

    // End to end: the degenerate coordinate reaches the child as the middle of its interval.
    auto received = std::make_shared<Point>();
    FunctionBuilder builder(2);
    builder.domain(box({-1, 2}, {1, 2}));
    ResolvedComponent component = scalar_component(2, [received](const Point& p) {
        *received = p;
        return 0.0;
    });
    component.domain = box({-5, -4}, {5, 6});
    builder.add_component(component);
    EXPECT_EQ(builder.build_scalar()({0.0, 77.0}), 0.0);
    // The second child interval is [−4, 6], whose middle is 1. It is deliberately not centred on
    // zero, so a fallback to 0 would be noticed.
    EXPECT_EQ(*received, (Point{0.0, 1.0}));
}

TEST(FunctionBuilder, SubspaceSourceBoxFollowsTheSelectedIndices) {
    auto received = std::make_shared<Point>();
    FunctionBuilder builder(3);
    builder.domain(box({0, 10, 20}, {1, 11, 22}));
    ResolvedComponent component = scalar_component(2, [received](const Point& p) {
        *received = p;
        return 0.0;
    });
    // The indices are out of order and the explicit matrix is the identity, so the child sees
    // coordinate 2 and then coordinate 0 with no mixing.
    component.transform = std::make_shared<const SubspaceRotationTransform>(
        3, std::vector<int>{2, 0}, Point{20.5, 0.25}, Point{20.5, 0.25}, 0, Points{{1, 0}, {0, 1}});
    builder.add_component(component);
    EXPECT_EQ(builder.build_scalar()({0.5, 10.5, 21.5}), 0.0);
    // Coordinate 2 in [20, 22] and coordinate 0 in [0, 1], both onto [−1, 1].
    EXPECT_EQ(*received, (Point{0.5, 0.0}));
}

TEST(FunctionBuilder, ChildSeesItsExactOptimumAtTheAssignedPoint) {
    const Domain function_domain = box({-1.1, -1.1}, {9.7, 9.7});
    const Point assigned{1.3, 2.2};
    ResolvedComponent component = basic_component(BasicFunctionId::LinearSlope, function_domain, assigned, 7);

    // Mapping the target back into the child's box misses the optimum by round-off...
    Point round_trip;
    detail::map_component_domain(detail::make_runtime_domain_map(function_domain, component.domain),
                                 component.transform->target_xopt(), round_trip);
    // This guards the test itself. If the round trip happened to be exact for these numbers, the
    // zero expected below would prove nothing.
    ASSERT_NE(round_trip, component.child_xopt);

    // ...so the child must be given its optimum point itself.
    FunctionBuilder builder(2);
    builder.domain(function_domain);
    builder.add_component(component);
    builder.add_component(basic_component(BasicFunctionId::StyblinskiTang, function_domain, assigned, 8));
    const ScalarEvaluator evaluate = builder.build_scalar();
    // Both components have their optimum assigned to the same point, so their excesses are exactly
    // zero together and so is the sum. The next check moves one coordinate by 0.1 to show that the
    // function is not simply zero everywhere.
    EXPECT_EQ(evaluate(assigned), 0.0);
    EXPECT_GT(evaluate({1.3, 2.3}), 0.0);
}

TEST(FunctionBuilder, DefaultCompositionsAndFailures) {
    // A null composition leaves the builder's default in place, which passes one component through
    // and sums several.
    const auto sum_of_components = [](std::vector<ResolvedComponent> components,
                                      std::shared_ptr<const CompositionFunction> composition) {
        FunctionBuilder builder(1);
        if (composition) builder.composition(composition);
        for (auto& component : components) builder.add_component(component);
        return builder.build_scalar()({0.5});
    };
    struct Case {
        const char* name;
        std::vector<ResolvedComponent> components;
        std::shared_ptr<const CompositionFunction> composition;
        double expected;
    };
    // A failing component makes the whole point infinite, even when the component beside it
    // succeeds. The last case fails later: both values of 1e300 are finite, but weighting them by
    // 1e10 overflows during composition.
    const Case cases[] = {
        {"one component alone", {constant_component(1, 2.5)}, nullptr, 2.5},
        {"three components are summed",
         {constant_component(1, 1.0), constant_component(1, 2.0), constant_component(1, 4.0)},
         nullptr,
         7.0},
        {"explicit composition",
         {constant_component(1, 1.0), constant_component(1, 4.0)},
         std::make_shared<const MaxComposition>(),
         4.0},
        {"excess over the child optimum, scaled",
         {[] {
             // The excess is 3.5 − 1.0 = 2.5, and scaling by 0.5 gives 1.25. Scaling before
             // subtracting would give 0.75.
             ResolvedComponent c = constant_component(1, 3.5, 1.0);
             c.scale_factor = 0.5;
             return c;
         }()},
         nullptr,
         1.25},
        {"undershoot within 1e-12", {constant_component(1, 1.0 - 5e-13, 1.0)}, nullptr, 0.0},
        {"undershoot beyond 1e-12",
         {constant_component(1, 1.0 - 2e-12, 1.0), constant_component(1, 1.0)},
         nullptr,
         inf},
        {"nan child", {constant_component(1, nan)}, nullptr, inf},
        {"non-finite composed value",
         {constant_component(1, 1e300), constant_component(1, 1e300)},
         std::make_shared<const WeightedSumComposition>(Point{1e10, 1e10}),
         inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sum_of_components(c.components, c.composition), c.expected);
    }
    expect_invalid_argument(
        [&] {
            sum_of_components({constant_component(1, 1.0), constant_component(1, 2.0)},
                              std::make_shared<const NoneComposition>());
        },
        "no composition requires exactly one component");
}

TEST(FunctionBuilder, BatchChildren) {
    auto received = std::make_shared<Points>();
    const auto batch_component = [received](std::vector<double> answer) {
        // The null evaluator leaves the scalar slot empty, so the batch evaluator is the only
        // child and has to be used.
        ResolvedComponent component = scalar_component(1, nullptr);
        component.batch_evaluator = [received, answer](const Points& points) {
            *received = points;
            return answer;
        };
        return component;
    };
    FunctionBuilder single(1);
    single.add_component(batch_component({3.0}));
    EXPECT_EQ(single.build_scalar()({50.0}), 3.0);
    // One scalar call reaches the child as a batch holding one point. The input 50 arrives as 0.5,
    // which is what mapping [−100, 100] onto [−1, 1] gives.
    EXPECT_EQ(*received, (Points{{0.5}}));

    FunctionBuilder twice(1);
    twice.add_component(batch_component({3.0, 4.0}));
    // Two answers for one point do not fit, so the point fails with infinity instead of taking the
    // first answer.
    EXPECT_EQ(twice.build_scalar()({50.0}), inf);

    // The primitive comes first, then the scalar evaluator, then the batch evaluator.
    ResolvedComponent both = batch_component({3.0});
    both.scalar_evaluator = [](const Point&) { return 9.0; };
    FunctionBuilder preferred(1);
    preferred.add_component(both);
    EXPECT_EQ(preferred.build_scalar()({50.0}), 9.0);
}

TEST(FunctionBuilder, LengthAndFailureStopBeforeLaterComponents) {
    // The counter is shared by both components and by the copies held in the three built
    // evaluators, so it totals the child calls made through every entry point.
    auto calls = std::make_shared<int>(0);
    const auto counted = [calls](double value) {
        return scalar_component(2, [calls, value](const Point&) {
            ++*calls;
            return value;
        });
    };
    FunctionBuilder builder(2);
    // The failing component goes first. If the loop did not stop at it, the second would raise the
    // count to 2.
    builder.add_component(counted(nan));
    builder.add_component(counted(1.0));
    const ScalarEvaluator evaluate = builder.build_scalar();
    const BatchEvaluator evaluate_batch = builder.build();
    const auto function = builder.build_function();

    expect_invalid_argument([&] { evaluate({1.0, 2.0, 3.0}); }, "benchmark function input dimension mismatch");
    expect_invalid_argument([&] { evaluate_batch({{1.0}}); }, "benchmark function input dimension mismatch");
    const double block[] = {1.0, 2.0, 3.0};
    double out = 0.0;
    expect_invalid_argument([&] { function->evaluate_block(block, 1, 3, &out); },
                            "benchmark function input dimension mismatch");
    // The length check comes before child work in all three entry points, so none of the refused
    // calls has touched a component.
    EXPECT_EQ(*calls, 0);

    EXPECT_EQ(evaluate({1.0, 2.0}), inf);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(evaluate_batch({}), (std::vector<double>{}));
    // With zero points there is nothing to read or write, so null pointers and a dimension of 5
    // that does not match the function are both accepted.
    function->evaluate_block(nullptr, 0, 5, nullptr);
    EXPECT_EQ(*calls, 1);
}

// A function of three rotated components, the last a composed child evaluated through its own builder.
ScalarEvaluator nested_child() {
    const Domain domain(2, -5, 5);
    FunctionBuilder child(2);
    child.domain(domain);
    // The two optima sit at different points, so the child's sum need not reach zero. Each term is
    // an excess of at least zero, however, so a parent that uses 0 as this child's optimum value
    // does not see an undershoot.
    child.add_component(basic_component(BasicFunctionId::Rastrigin, domain, {1.0, -1.0}, 21));
    child.add_component(basic_component(BasicFunctionId::Ellipsoidal, domain, {-2.0, 0.5}, 22));
    return child.build_scalar();
}

std::shared_ptr<const detail::BuiltFunction> three_component_function() {
    const Domain domain(2, -5, 5);
    FunctionBuilder builder(2);
    builder.domain(domain);
    builder.add_component(basic_component(BasicFunctionId::Rastrigin, domain, {0.5, 0.5}, 11));
    builder.add_component(basic_component(BasicFunctionId::Sphere, domain, {-1.0, 2.0}, 12));
    ResolvedComponent nested = scalar_component(2, nested_child());
    // The nested child was built on [−5, 5], so the [−1, 1] box set by scalar_component must be
    // replaced. Otherwise the child would only be given points from a small part of its box.
    nested.domain = domain;
    nested.transform = std::make_shared<const RotationTransform>(2, Point{0.0, 0.0}, Point{0.0, 0.0}, 13);
    builder.add_component(nested);
    // The 3 matches the number of components added above, so the two have to change together.
    builder.composition(std::make_shared<const PowerMeanComposition>(3, 2.0));
    return builder.build_function();
}

Points sample_points(std::size_t count, double offset) {
    Points points;
    for (std::size_t i = 0; i < count; ++i) {
        // Sine and cosine scaled by 4.5 keep each coordinate within [−4.5, 4.5], inside the [−5,
        // 5] box used by the callers. The points depend only on the index and the offset, so runs
        // are repeatable.
        const double t = static_cast<double>(i) * 0.37 + offset;
        points.push_back({std::sin(t) * 4.5, std::cos(1.3 * t) * 4.5});
    }
    return points;
}

TEST(FunctionBuilder, NestedChildKeepsItsOwnWorkingVectors) {
    // The child runs inside the parent's second component, after the parent has stored its first value.
    const ScalarEvaluator child = nested_child();
    const Domain domain(2, -5, 5);
    FunctionBuilder builder(2);
    builder.domain(domain);
    ResolvedComponent sphere = scalar_component(2, nullptr);
    sphere.primitive = make_basicf_ptr(BasicFunctionId::Sphere, 2);
    sphere.domain = domain;
    builder.add_component(sphere);
    ResolvedComponent nested = scalar_component(2, child);
    nested.domain = domain;
    builder.add_component(nested);
    const ScalarEvaluator evaluate = builder.build_scalar();

    // Mapping a box onto itself can still change the last bits of a coordinate through
    // subtraction, division and multiplication. The expected value therefore goes through the same
    // mapping instead of using x directly.
    const auto map = detail::make_runtime_domain_map(domain, domain);
    for (const Point& x : sample_points(20, 0.1)) {
        Point mapped;
        detail::map_component_domain(map, x, mapped);
        const double first = detail::stable_numeric_value(sphere.primitive->evaluate(mapped));
        const double second = detail::stable_numeric_value(child(mapped));
        // The sum starts at 0.0 and adds components in the order they were added. If the nested
        // call overwrote the parent's stored values, the first term would be lost or replaced
        // here.
        EXPECT_EQ(evaluate(x), (0.0 + first) + second);
    }
}

TEST(FunctionBuilder, BlockBatchAndScalarEntriesAgree) {
    const auto function = three_component_function();
    const Points points = sample_points(150, 0.0);  // more than one block of points
    Point block;
    // Points are laid end to end, so point i occupies entries 2i and 2i + 1. That is the layout
    // evaluate_block reads when told the dimension is 2.
    for (const Point& p : points) block.insert(block.end(), p.begin(), p.end());
    std::vector<double> from_block(points.size(), -1.0);
    function->evaluate_block(block.data(), points.size(), 2, from_block.data());
    EXPECT_EQ(function->evaluate_batch(points), from_block);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(function->evaluate(points[i]), from_block[i]);
        EXPECT_TRUE(std::isfinite(from_block[i]));
    }
}

TEST(FunctionBuilder, NanInAnyCoordinateFailsThePoint) {
    // The only component reads coordinate 0; a NaN in coordinate 1 still fails the point.
    const Domain domain(2, -5, 5);
    ResolvedComponent component;
    component.primitive = make_basicf_ptr(BasicFunctionId::Sphere, 1);
    component.domain = component.primitive->default_domain();
    component.child_xopt = component.primitive->x_opt;
    component.child_fopt = component.primitive->f_opt;
    component.transform =
        std::make_shared<const SubspaceRotationTransform>(2, std::vector<int>{0}, Point{0.0}, Point{0.0}, 3);
    component.value_transform = identity_value();
    FunctionBuilder builder(2);
    builder.domain(domain).add_component(component);
    const auto function = builder.build_function();
    const Points points = {{1.0, 2.0}, {1.0, nan}, {nan, 2.0}, {1.0, -2.0}};
    const std::vector<double> values = function->evaluate_batch(points);
    EXPECT_TRUE(std::isfinite(values[0]));
    EXPECT_EQ(values[1], inf);
    EXPECT_EQ(values[2], inf);
    // Points 0 and 3 differ only in coordinate 1, which the component does not read, so their
    // values agree. It also shows that the failed points between them do not disturb later ones in
    // the batch.
    EXPECT_EQ(values[3], values[0]);
}

TEST(FunctionBuilder, OverlappingCallsFromThreadsGiveSingleThreadedResults) {
    const auto function = three_component_function();
    const ScalarEvaluator scalar = [function](const Point& x) { return function->evaluate(x); };
    // The copy refers to the same built function, so the threads share one object whichever
    // evaluator they use.
    const ScalarEvaluator scalar_copy = scalar;
    constexpr int thread_count = 4;
    std::vector<Points> points;
    std::vector<std::vector<double>> expected;
    for (int t = 0; t < thread_count; ++t) {
        points.push_back(sample_points(200, 10.0 * t));
        // Expected values are computed here before a thread starts. Afterwards the threads only
        // read these vectors, so they need no lock, and the mismatch count is the one result they
        // write, held in an atomic.
        expected.push_back(function->evaluate_batch(points.back()));
    }

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The index t is captured by value because the loop changes it while threads are running.
        // The other captures are references, which stay valid because the threads are joined
        // before the test returns.
        threads.emplace_back([&, t] {
            const ScalarEvaluator& evaluate = t % 2 == 0 ? scalar : scalar_copy;
            try {
                for (int round = 0; round < 100; ++round) {
                    for (std::size_t i = 0; i < points[t].size(); ++i) {
                        if (evaluate(points[t][i]) != expected[t][i]) ++mismatches;
                    }
                    // Mixing batch calls with scalar calls makes both entry points overlap on the
                    // shared function, and different offsets give the threads different points, so
                    // state leaking between calls would change a result.
                    if (function->evaluate_batch(points[t]) != expected[t]) ++mismatches;
                }
            } catch (...) {
                // An exception leaving a thread's function would end the whole program through
                // std::terminate, so it is counted as a mismatch and reported as an ordinary test
                // failure.
                ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
