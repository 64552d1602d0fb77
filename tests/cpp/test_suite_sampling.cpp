/*
 * Checks the steps that turn a SuiteSpec into concrete function specs, below the level of a whole
 * suite. Blueprints come first: weighted draws, seeds derived from a master seed and an index,
 * subspace selection, and the helpers that fill in transforms and base members. The composed
 * sampler is then run on seeded inputs, and its component counts, partitions, nesting, optima,
 * biases and parameters are inspected. Reproducibility is the common rule: results depend on seed
 * and index alone, so an extra or reordered random draw changes members that should stay fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite/blueprints.hpp"
#include "suite/composed_sampling.hpp"
#include "suite/suite_yaml.hpp"
#include "suite_test_support.hpp"
#include "test_support.hpp"
#include "tolvarine/suite.hpp"
#include "transforms/value_kinds.hpp"

namespace {

using test_support::expect_error;

using namespace Tolvarine;
using CK = CoordinateTransformKind;
using VK = ValueTransformKind;
using VC = ValueTransformChoice;
using PK = CompositionKind;
using namespace suite_test_support;

// ---------------------------------------------------------------------------------------------------------------

TEST(Blueprint, WeightedChoiceComparesOneDrawAgainstTheRunningSum) {
    // The comparison is strict: u = 0.49 picks the first entry, while u = 0.5 already belongs to
    // the second. In the other list the first entry has weight 0 and adds nothing to the running
    // sum, so no draw can land on it.
    const std::vector<CoordinateTransformChoice> halves{{CK::Rotation, 0.5, {}}, {CK::Affine, 0.5, {}}};
    const std::vector<CoordinateTransformChoice> only_second{{CK::Rotation, 0.0, {}}, {CK::Affine, 1.0, {}}};
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Both generators start equal. The reference makes one uniform01 draw, so equality after
        // weighted_choice shows that the choice used the same single output. The draw from the
        // second list then continues with the next one.
        detail::Generator generator(seed);
        detail::Generator reference(seed);
        const double u = detail::uniform01(reference);
        EXPECT_EQ(detail::weighted_choice(halves, generator).kind, u < 0.5 ? CK::Rotation : CK::Affine);
        EXPECT_EQ(generator, reference);  // exactly one output consumed
        EXPECT_EQ(detail::weighted_choice(only_second, generator).kind, CK::Affine);
    }
    detail::Generator generator(1);
    const auto& chosen = detail::weighted_choice(halves, generator);
    EXPECT_TRUE(&chosen == &halves[0] || &chosen == &halves[1]);  // a reference into the list, not a copy
}

// An empty list and a list whose weights sum to 0 are both refused before anything is drawn. The
// final comparison with a new generator proves it: a caller that catches the error can go on with
// an unshifted random sequence.
TEST(Blueprint, WeightedChoiceRejectsListsItCannotDrawFrom) {
    detail::Generator generator(1);
    expect_error<std::invalid_argument>(
        [&] { detail::weighted_choice(std::vector<ValueTransformChoice>{}, generator); },
        "weighted choice list must not be empty");
    expect_error<std::invalid_argument>(
        [&] { detail::weighted_choice(std::vector<ValueTransformChoice>{{VK::Power, 0.0, {}}}, generator); },
        "weighted choice list must have positive total probability");
    EXPECT_EQ(generator, detail::Generator(1));
}

// With a pool of 2 and a count of 5, positions 0 and 1 are base members in pool order and 2 to 4
// are composed.
TEST(Blueprint, BaseMembersComeFirstWithSeedsOfTheirOwn) {
    const std::vector<BasicFunctionId> pool{BasicFunctionId::Rastrigin, BasicFunctionId::Sphere};
    const auto choices = detail::default_coordinate_transform_choices();
    const std::uint64_t master = 77;
    const auto blueprints = detail::make_blueprints(pool, choices, master, 5);
    ASSERT_EQ(blueprints.size(), 5u);
    for (std::uint64_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        const auto& blueprint = blueprints[i];
        if (i < 2) {
            // The transform draw and the member seed use different offsets, so the two random
            // streams stay apart. For i = 1 the draw starts from mix_seed(77 + 1 + 4096), that is
            // of 4174, and the member seed is mix_seed(8270).
            detail::Generator generator(detail::mix_seed(master + i + 4096));
            const auto& expected = detail::weighted_choice(choices, generator);
            EXPECT_FALSE(blueprint.is_composed);
            EXPECT_EQ(blueprint.base_function, pool[i]);
            EXPECT_EQ(blueprint.coordinate_transform.kind, expected.kind);
            EXPECT_EQ(blueprint.coordinate_transform.probability, expected.probability);
            EXPECT_EQ(blueprint.seed, detail::mix_seed(master + i + 8192));
        } else {
            // A composed blueprint carries only its flag and seed; Sphere, None and probability
            // 1.0 are fixed placeholders, because the structure is sampled later from the seed.
            // For i = 2 that seed is mix_seed(77 + 2 + 16384), that is of 16463.
            EXPECT_TRUE(blueprint.is_composed);
            EXPECT_EQ(blueprint.base_function, BasicFunctionId::Sphere);
            EXPECT_EQ(blueprint.coordinate_transform.kind, CK::None);
            EXPECT_EQ(blueprint.coordinate_transform.probability, 1.0);
            EXPECT_EQ(blueprint.seed, detail::mix_seed(master + i + 16384));
        }
    }
}

// Nothing in a blueprint may depend on how many follow it. Drawing all blueprints from one shared
// generator, or mixing the count into a seed, would break this, and with it the promise that a
// larger suite begins with the same members as a smaller one.
TEST(Blueprint, EarlierBlueprintsDoNotDependOnTheCount) {
    const auto pool = list_basic_functions();
    const auto choices = detail::default_coordinate_transform_choices();
    const auto forty = detail::make_blueprints(pool, choices, 1, 40);
    const auto fifty = detail::make_blueprints(pool, choices, 1, 50);
    ASSERT_EQ(fifty.size(), 50u);
    for (std::size_t i = 0; i < forty.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        EXPECT_EQ(forty[i].is_composed, fifty[i].is_composed);
        EXPECT_EQ(forty[i].base_function, fifty[i].base_function);
        EXPECT_EQ(forty[i].coordinate_transform.kind, fifty[i].coordinate_transform.kind);
        EXPECT_EQ(forty[i].coordinate_transform.parameters, fifty[i].coordinate_transform.parameters);
        EXPECT_EQ(forty[i].seed, fifty[i].seed);
    }
}

// The count equals the pool size, so every blueprint is a base member. One more would add a
// composed blueprint, whose transform is None, and the kind check would fail.
TEST(Blueprint, CoordinateEntryIsCopiedWhole) {
    const std::vector<CoordinateTransformChoice> affine_only{{CK::Affine, 1.0, {3.0, 4.0}}};
    for (const auto& blueprint : detail::make_blueprints(list_basic_functions(), affine_only, 9, 34)) {
        EXPECT_EQ(blueprint.coordinate_transform.kind, CK::Affine);
        EXPECT_EQ(blueprint.coordinate_transform.parameters, (std::vector<double>{3.0, 4.0}));
    }
}

// The value is b_pool + b * (f^min + ... + f^max) with f = p_pool * d * c. Once a product, power
// or sum reaches 2^64 the result must stay at the largest 64-bit value, since a wrapped number
// would look like a small, plausible count.
TEST(Blueprint, TheoreticalMaxSaturatesInsteadOfWrapping) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    constexpr int int_max = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        std::uint64_t b_pool, p_pool, d, c, b;
        int min, max;
        std::uint64_t expected;
    };
    // For the defaults f = 204 and the result is 34 + 6 * 1740422736. With p_pool = 2 and both
    // limits at 63, 2^63 still fits, while doubling it or adding 2^64 does not. With f = 1 each of
    // the 2147483646 exponents adds 1, plus 1 for b_pool. An upper limit at the largest int also
    // demands that an int loop counter is not incremented past it.
    const Case cases[] = {
        {"defaults", 34, 34, 2, 3, 6, 2, 4, 10442536450ULL},
        {"zero factor", 34, 34, 0, 3, 6, 2, 4, 34},
        {"no composition kind", 34, 34, 2, 3, 0, 2, 4, 34},
        {"two to the 63", 0, 2, 1, 1, 1, 63, 63, 9223372036854775808ULL},
        {"product reaches 2^64", 0, 2, 1, 1, 2, 63, 63, max},
        {"sum reaches 2^64", 0, 2, 1, 1, 1, 63, 64, max},
        {"power saturates", 34, 34, 2, 3, 6, 2, 20, max},
        {"unit factor over the whole int range", 1, 1, 1, 1, 1, 2, int_max, 2147483647ULL},
        {"saturating factor up to int max", 1, 1ULL << 40, 1ULL << 40, 1, 1, 2, int_max, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::theoretical_max_structures(c.b_pool, c.p_pool, c.d, c.c, c.b, c.min, c.max), c.expected);
    }
}

TEST(Blueprint, IndexHelpers) {
    EXPECT_EQ(detail::identity_indices(3), (std::vector<int>{0, 1, 2}));
    expect_error<std::invalid_argument>([] { detail::identity_indices(0); }, "dimension must be positive");
    expect_error<std::invalid_argument>([] { detail::random_subspace(0, 1, 0); },
                                        "subspace dimension must be positive");

    // The result follows the order of the selection, not of the point: {2, 0} gives the third
    // value and then the first. Callers that store the indices next to the restricted point depend
    // on this pairing.
    EXPECT_EQ(detail::restrict_point({10.0, 20.0, 30.0}, {2, 0}), (std::vector<double>{30.0, 10.0}));
    // For three coordinates 3 is the first index past the end, and -1 must be refused before it is
    // converted to an unsigned index.
    for (const int bad : {3, -1}) {
        expect_error<std::invalid_argument>([&] { detail::restrict_point({10.0, 20.0, 30.0}, {0, bad}); },
                                            "selected coordinate index out of range");
    }
}

TEST(Blueprint, RandomSubspaceIsNonEmptyAscendingAndPrefixStable) {
    bool saw_partial = false;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // With one coordinate there is nothing to choose, and the result must not be empty, so it
        // is {0} for each seed.
        EXPECT_EQ(detail::random_subspace(1, seed, 0), std::vector<int>{0});
        const auto wide = detail::random_subspace(12, seed, 3);
        EXPECT_FALSE(wide.empty());
        EXPECT_TRUE(std::is_sorted(wide.begin(), wide.end()));
        // On a sorted list, no equal neighbours means no duplicates, so the indices are strictly
        // ascending.
        EXPECT_EQ(std::adjacent_find(wide.begin(), wide.end()), wide.end());
        // Every coordinate has its own stream: a smaller dimension sees the same choices.
        std::vector<int> prefix;
        std::copy_if(wide.begin(), wide.end(), std::back_inserter(prefix), [](int i) { return i < 6; });
        // If none of the first six coordinates was picked, the direct call for six must still
        // return something, so the two results cannot agree and the seed is skipped.
        if (!prefix.empty()) {
            EXPECT_EQ(detail::random_subspace(6, seed, 3), prefix);
        }
        // Makes sure that some seed gave more than one coordinate but not all twelve; an
        // implementation stuck at either extreme would pass the other checks.
        saw_partial = saw_partial || (wide.size() > 1 && wide.size() < 12);
    }
    EXPECT_TRUE(saw_partial);
    // The third argument selects another stream under the same seed. The sampler passes the
    // component position there, so components of one function get different subspaces.
    EXPECT_NE(detail::random_subspace(32, 5, 0), detail::random_subspace(32, 5, 1));
}

// Box, optimum, seed and metadata are filled in, while components stay empty and the composition
// stays None for the caller to add. The role is the second metadata entry, even when the label is
// empty, and tests read it as metadata[1].
TEST(Blueprint, SuiteFunctionSpecCarriesBoxOptimumAndMetadata) {
    const Domain domain(2, -5.0, 5.0);
    const auto spec = detail::suite_function_spec(2, domain, 42, {1.0, -2.0}, "", 7.5, "nested");
    EXPECT_EQ(spec.dimension, 2);
    EXPECT_EQ(spec.domain.dimension, 2);
    EXPECT_EQ(spec.domain.lower_bound, (std::vector<double>{-5.0, -5.0}));
    EXPECT_EQ(spec.domain.upper_bound, (std::vector<double>{5.0, 5.0}));
    EXPECT_TRUE(spec.components.empty());
    EXPECT_EQ(spec.composition.kind, PK::None);
    EXPECT_EQ(spec.assigned_xopt, (std::vector<double>{1.0, -2.0}));
    EXPECT_EQ(spec.assigned_fopt, 7.5);
    EXPECT_FALSE(spec.scale_factor.has_value());
    EXPECT_EQ(spec.seed, 42u);
    EXPECT_TRUE(spec.label.empty());
    EXPECT_EQ(spec.metadata, (std::vector<std::string>{"suite_label=", "suite_role=nested"}));
}

TEST(Blueprint, CoordinateTransformFromChoice) {
    const std::vector<double> xopt{1.0, 2.0, 3.0, 4.0};
    // A rotation keeps the full dimension and optimum and drops the 5.0 from its entry. The last
    // argument is optional, and {} leaves it unset, which is not the same as the empty vector
    // refused further down.
    const auto rotation = detail::coordinate_transform_from_choice({CK::Rotation, 0.3, {5.0}}, 4, xopt, 11, {});
    EXPECT_EQ(rotation.kind, CK::Rotation);
    EXPECT_EQ(rotation.input_dimension, 4);
    EXPECT_EQ(rotation.output_dimension, 4);
    EXPECT_EQ(rotation.assigned_xopt, xopt);
    EXPECT_EQ(rotation.seed, 11u);
    EXPECT_TRUE(rotation.parameters.empty());
    EXPECT_TRUE(rotation.selected_indices.empty());
    EXPECT_TRUE(rotation.matrix.empty());

    const CoordinateTransformChoice subspace{CK::SubspaceRotation, 1.0, {}};
    // Given indices are used as they stand, unsorted: {3, 1} picks the values 4.0 and 2.0 from the
    // optimum, and the output dimension becomes 2.
    const auto given = detail::coordinate_transform_from_choice(subspace, 4, xopt, 11, std::vector<int>{3, 1});
    EXPECT_EQ(given.selected_indices, (std::vector<int>{3, 1}));
    EXPECT_EQ(given.output_dimension, 2);
    EXPECT_EQ(given.assigned_xopt, (std::vector<double>{4.0, 2.0}));

    // Without given indices the subspace is drawn with the transform's own seed, 11, and stream 0,
    // so the same seed always leads to the same coordinates.
    const auto drawn = detail::coordinate_transform_from_choice(subspace, 4, xopt, 11, std::nullopt);
    EXPECT_EQ(drawn.selected_indices, detail::random_subspace(4, 11, 0));
    EXPECT_EQ(drawn.output_dimension, static_cast<int>(drawn.selected_indices.size()));
    EXPECT_EQ(drawn.assigned_xopt, detail::restrict_point(xopt, drawn.selected_indices));

    expect_error<std::invalid_argument>(
        [&] { detail::coordinate_transform_from_choice(subspace, 4, xopt, 11, std::vector<int>{}); },
        "subspace rotation selected indices must not be empty");
    expect_error<std::invalid_argument>(
        [&] { detail::coordinate_transform_from_choice(subspace, 4, xopt, 11, std::vector<int>{0, 4}); },
        "subspace rotation selected index out of range");
    expect_error<std::logic_error>(
        [&] { detail::coordinate_transform_from_choice({static_cast<CK>(4), 1.0, {}}, 4, xopt, 11, {}); },
        "unhandled coordinate transform kind in suite spec");
}

TEST(Blueprint, ValueTransformFromChoiceFillsDefaultsOnlyWhenEmpty) {
    struct Case {
        VK kind;
        std::vector<double> given;
        std::vector<double> expected;
    };
    // Parameters that were given are kept, and defaults fill in only an empty list. None is the
    // exception: it takes no parameters, so the 5.0 is dropped. The probability of 0.0 plays no
    // part, because the entry has already been chosen by this point.
    const std::vector<Case> cases{
        {VK::Power, {}, {1.0, 1.0}},        {VK::None, {5.0}, {}},
        {VK::Oscillatory, {0.3}, {0.3}},    {VK::PiecewisePower, {}, {1.0, 1.0, 2.0}},
        {VK::NoisySmooth, {}, {0.05, 1.0}}, {VK::Huber, {2.0, 3.0}, {2.0, 3.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(detail::to_spec_name(c.kind));
        const auto transform = detail::spec_from_choice<ValueTransformSpec>(VC{c.kind, 0.0, c.given}, "unhandled");
        EXPECT_EQ(transform.kind, c.kind);
        EXPECT_EQ(transform.parameters, c.expected);
    }
    expect_error<std::logic_error>(
        [] {
            // The number of rows serves as the first kind value past the table, so this stays an
            // unhandled kind when rows are added.
            detail::spec_from_choice<ValueTransformSpec>(
                VC{static_cast<VK>(detail::value_transform_rows().size()), 1.0, {}},
                "unhandled value transform kind in suite spec");
        },
        "unhandled value transform kind in suite spec");
}

// The spec's label, optimum value and domain meet the blueprint's function, transform and seed
// here. The blueprint seed 99 is used unchanged for the function, its component and the transform,
// and the same optimum goes to the function and the transform.
TEST(Blueprint, BaseFunctionSpecRotatesSubspaceMembersInAllCoordinates) {
    SuiteSpec spec;
    spec.suite_label = "lab";
    spec.assigned_fopt = -3.0;
    const Domain domain(5, -100.0, 100.0);
    for (const CK kind : {CK::Rotation, CK::SubspaceRotation}) {
        SCOPED_TRACE(detail::to_spec_name(kind));
        const detail::FunctionBlueprint blueprint{false, BasicFunctionId::Rastrigin, {kind, 0.5, {}}, 99};
        const auto function = detail::base_function_spec(blueprint, spec, 5, domain);
        // The optimum is the single centre drawn from the blueprint seed; 0.8 is the shrink factor
        // that an unmodified spec leads to.
        const auto xopt = detail::prefix_stable_latin_hypercube_centers(99, 0xA5516EED0D7, domain, 1, 0.8)[0];
        EXPECT_EQ(function.assigned_xopt, xopt);
        EXPECT_EQ(function.assigned_fopt, -3.0);
        EXPECT_EQ(function.seed, 99u);
        EXPECT_EQ(function.metadata, (std::vector<std::string>{"suite_label=lab", "suite_role=base"}));
        ASSERT_EQ(function.components.size(), 1u);
        const auto& component = function.components[0];
        EXPECT_EQ(component.base_function, BasicFunctionId::Rastrigin);
        EXPECT_EQ(component.composed_function, nullptr);
        EXPECT_EQ(component.seed, 99u);
        EXPECT_FALSE(component.scale_factor.has_value());
        EXPECT_EQ(component.value_transform.kind, VK::None);
        EXPECT_TRUE(component.value_transform.parameters.empty());
        EXPECT_EQ(component.coordinate_transform.kind, kind);
        EXPECT_EQ(component.coordinate_transform.output_dimension, 5);
        EXPECT_EQ(component.coordinate_transform.assigned_xopt, xopt);
        EXPECT_EQ(component.coordinate_transform.seed, 99u);
        // A subspace member lists all five coordinates explicitly, while a plain rotation leaves
        // the list empty.
        EXPECT_EQ(component.coordinate_transform.selected_indices,
                  kind == CK::SubspaceRotation ? detail::identity_indices(5) : std::vector<int>{});
    }
}

// ---------------------------------------------------------------------------------------------------------------

// One line per function and component: composition kind and count, then coordinate kind with its selected
// coordinates, value kind, and the basic function id or the nested function below it.
void describe(const FunctionSpec& function, int indent, std::ostringstream& out) {
    // The padding grows by two for each nested level, so the text shows the tree. Kinds and
    // functions are printed as their enum numbers, so reordering an enum changes the golden text
    // as well.
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    out << pad << "comp " << static_cast<int>(function.composition.kind) << " k " << function.components.size() << " n "
        << function.dimension << "\n";
    for (const auto& component : function.components) {
        out << pad << " ct " << static_cast<int>(component.coordinate_transform.kind) << " sel";
        for (const int i : component.coordinate_transform.selected_indices) out << " " << i;
        out << " vt " << static_cast<int>(component.value_transform.kind);
        // A component holds either a base function or a nested spec. With neither, the pointer
        // dereferenced in the else branch would be null.
        if (component.base_function) {
            out << " base " << static_cast<int>(*component.base_function) << "\n";
        } else {
            out << " nested\n";
            describe(*component.composed_function, indent + 2, out);
        }
    }
}

// Golden structure of a seeded member, checked against a separate implementation of the draw order: pins the
// order in which the sampler consumes its generator, the partition and the nesting budgets.
TEST(ComposedSampling, DrawOrderGolden) {
    SuiteSpec spec;
    spec.requested_number_of_functions = 36;
    spec.max_nested_composition_depth = 2;
    spec.nested_probability = 0.4;
    const auto blueprints = detail::make_blueprints(list_basic_functions(), spec.coordinate_transforms, 1, 36);
    std::ostringstream kinds;
    // One digit for each base member: 1 is a rotation and 3 a subspace rotation. Each digit comes
    // from its own generator, so a single changed digit points at one member and a wholly
    // different string at the seeding or the choice list.
    for (std::size_t i = 0; i < 34; ++i) kinds << static_cast<int>(blueprints[i].coordinate_transform.kind);
    EXPECT_EQ(kinds.str(), "3131133111131333111333133111333331");

    const Domain domain(10, -100.0, 100.0);
    // Positions 34 and 35 are the composed members, so this is the second one, sampled directly
    // without building a suite.
    const std::uint64_t seed = blueprints[35].seed;
    std::ostringstream structure;
    describe(detail::sample_composed_function_spec(detail::composed_sampling(spec), 0, 2, 10, domain,
                                                   detail::member_optimum_point(seed, domain, 0.8), seed),
             0, structure);
    // Each nested dimension equals the number of coordinates selected just above it: sel 0 4 5
    // leads to n 3, and inside it the coordinates are renumbered from 0. The top level mixes kinds
    // 1 and 3, so its subspaces are drawn independently and overlap at coordinates 4 and 5.
    // Nesting stops after two levels, matching the depth limit. One added, dropped or moved draw
    // shifts what follows it, so a mismatch usually starts at the first affected line.
    EXPECT_EQ(structure.str(),
              "comp 11 k 4 n 10\n"
              " ct 3 sel 0 1 2 3 4 5 6 7 8 9 vt 2 base 16\n"
              " ct 3 sel 0 4 5 vt 2 nested\n"
              "  comp 2 k 3 n 3\n"
              "   ct 3 sel 0 vt 1 nested\n"
              "    comp 2 k 4 n 1\n"
              "     ct 1 sel vt 2 base 8\n"  // SchafferF7Cond1000 drawn, constant on one coordinate: replaced
              "     ct 1 sel vt 0 base 26\n"
              "     ct 1 sel vt 0 base 15\n"
              "     ct 1 sel vt 0 base 15\n"
              "   ct 3 sel 0 vt 0 base 15\n"
              "   ct 1 sel vt 0 base 2\n"
              " ct 3 sel 3 4 5 7 8 vt 0 base 13\n"
              " ct 1 sel vt 1 nested\n"
              "  comp 12 k 4 n 10\n"
              "   ct 1 sel vt 0 nested\n"
              "    comp 12 k 2 n 10\n"
              "     ct 1 sel vt 2 base 26\n"
              "     ct 1 sel vt 1 base 1\n"
              "   ct 3 sel 1 3 5 6 8 vt 0 nested\n"
              "    comp 2 k 3 n 5\n"
              "     ct 3 sel 0 1 2 3 vt 0 base 16\n"
              "     ct 1 sel vt 0 base 23\n"
              "     ct 3 sel 1 3 4 vt 2 base 6\n"
              "   ct 1 sel vt 0 base 25\n"
              "   ct 1 sel vt 0 base 31\n");
}

// With the default depth limit the nesting probability must have no effect: raising it to 1.0 has
// to give the same specs, component by component.
TEST(ComposedSampling, WithoutNestingDepthNoNestingDrawIsMade) {
    SuiteSpec spec;
    const auto reference = sample_many(spec, 4, 20);
    spec.nested_probability = 1.0;
    const auto changed = sample_many(spec, 4, 20);
    for (std::size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(changed[i], reference[i]) << i;
}

// A probability of 1.0 nests every top-level component, so any variation left comes from the
// nesting budget. Both flags must turn true: some children nest once more and others stop after
// the first level, although 2 would be allowed.
TEST(ComposedSampling, NestingBudgetsBoundTheDepth) {
    SuiteSpec spec;
    spec.max_nested_composition_depth = 2;
    spec.nested_probability = 1.0;
    bool reached_two = false;
    bool stopped_at_one = false;
    for (const auto& function : sample_many(spec, 3, 30)) {
        EXPECT_EQ(function.metadata[1], "suite_role=composed");
        EXPECT_EQ(function.assigned_fopt, 100.0);
        for (const auto& component : function.components) {
            ASSERT_NE(component.composed_function, nullptr);
            EXPECT_FALSE(component.base_function.has_value());
            // The child works in the coordinates its component hands down, so its dimension and
            // optimum are those of the transform's output, and it reuses the component's seed. Its
            // optimum value is 0.0, which leaves the assigned 100.0 to the outermost function
            // alone.
            const FunctionSpec& child = *component.composed_function;
            EXPECT_EQ(child.metadata[1], "suite_role=nested");
            EXPECT_EQ(child.assigned_fopt, 0.0);
            EXPECT_EQ(child.seed, component.seed);
            EXPECT_EQ(child.dimension, component.coordinate_transform.output_dimension);
            EXPECT_EQ(child.assigned_xopt, component.coordinate_transform.assigned_xopt);
            reached_two = reached_two || nesting_depth(child) == 1;
            stopped_at_one = stopped_at_one || nesting_depth(child) == 0;
        }
        EXPECT_LE(nesting_depth(function), 2);
    }
    EXPECT_TRUE(reached_two);
    EXPECT_TRUE(stopped_at_one);
}

TEST(ComposedSampling, CompositionParametersFollowTheDrawnEntry) {
    struct Case {
        const char* name;
        std::vector<CompositionChoice> list;
        std::vector<std::vector<double>> allowed;
    };
    // Weighted sum and max ignore the parameters of their entry, the two empty entries get
    // defaults, and given parameters are passed on without trimming, even the extra 9.0. In the
    // first two rows {{}} is a list holding one empty parameter list, so allowed[0] exists.
    const Case cases[] = {
        {"weighted sum drops its parameters", {{PK::CpmWeightedSum, 1.0, {5.0}}}, {{}}},
        {"max drops its parameters", {{PK::CpmMax, 1.0, {5.0}}}, {{}}},
        {"power mean default", {{PK::CpmPowerMean, 1.0, {}}}, {{2.0}}},
        {"bg softmax default", {{PK::DpmBgSoftmax, 1.0, {}}}, {{0.01, 1.0, 0.01}}},
        {"entry parameters kept as given", {{PK::CpmCvar, 1.0, {0.5, 9.0}}}, {{0.5, 9.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& function : sample_many(with_compositions(c.list, 2), 3, 5)) {
            EXPECT_EQ(function.composition.kind, c.list[0].kind);
            EXPECT_EQ(function.composition.parameters, c.allowed[0]);
        }
    }
    // The default composition list has power-mean entries with parameters of their own, so 60
    // samples must show both 3.0 and 0.1 and never the fallback of 2.0, which belongs to an entry
    // without parameters.
    std::vector<std::vector<double>> power_means;
    for (const auto& function : sample_many(SuiteSpec{}, 3, 60)) {
        if (function.composition.kind == PK::CpmPowerMean) power_means.push_back(function.composition.parameters);
    }
    EXPECT_NE(std::find(power_means.begin(), power_means.end(), std::vector<double>{3.0}), power_means.end());
    EXPECT_NE(std::find(power_means.begin(), power_means.end(), std::vector<double>{0.1}), power_means.end());
    for (const auto& parameters : power_means) {
        EXPECT_TRUE(parameters == std::vector<double>{3.0} || parameters == std::vector<double>{0.1});
    }
}

// When all components are subspace rotations they divide the coordinates among themselves:
// component i owns coordinate i, and the remaining ones are spread over the components. For
// dimension 10 and three components, coordinates 3 to 9 are handed out that way, and for 7 and 7
// each component gets exactly one.
TEST(ComposedSampling, AllSubspaceComponentsPartitionTheCoordinates) {
    struct Case {
        int dimension;
        int components;
    };
    for (const auto& c : {Case{10, 3}, Case{2, 4}, Case{7, 7}}) {
        SCOPED_TRACE("n " + std::to_string(c.dimension) + " k " + std::to_string(c.components));
        auto spec = with_compositions({{PK::CpmWeightedSum, 1.0, {}}}, c.components);
        spec.coordinate_transforms = {{CK::SubspaceRotation, 1.0, {}}};
        for (const auto& function : sample_many(spec, c.dimension, 10)) {
            ASSERT_EQ(function.components.size(), static_cast<std::size_t>(c.components));
            std::vector<int> all;
            for (int i = 0; i < c.components; ++i) {
                const auto& transform = function.components[static_cast<std::size_t>(i)].coordinate_transform;
                const auto& selected = transform.selected_indices;
                EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end()));
                EXPECT_EQ(transform.assigned_xopt, detail::restrict_point(function.assigned_xopt, selected));
                // Only the first n components take part in the division. For dimension 2 and four
                // components, the third and fourth repeat coordinate 0 and are left out of the
                // collected list, which would otherwise hold duplicates.
                if (i < c.dimension) {
                    EXPECT_NE(std::find(selected.begin(), selected.end(), i), selected.end());
                    all.insert(all.end(), selected.begin(), selected.end());
                } else {
                    EXPECT_EQ(selected, std::vector<int>{0});  // more components than coordinates
                }
            }
            std::sort(all.begin(), all.end());
            EXPECT_EQ(all, detail::identity_indices(c.dimension));  // every coordinate exactly once
        }
    }
}

// As soon as one component is not a subspace rotation it covers all coordinates by itself, so no
// partition is needed and the subspaces may overlap.
TEST(ComposedSampling, MixedKindsDrawSubspacesPerComponent) {
    auto spec = with_compositions({{PK::CpmWeightedSum, 1.0, {}}}, 4);
    bool saw_mixed = false;
    for (const auto& function : sample_many(spec, 8, 30)) {
        const auto subspaces = std::count_if(function.components.begin(), function.components.end(), [](const auto& c) {
            return c.coordinate_transform.kind == CK::SubspaceRotation;
        });
        // Four out of four is the partition case and zero has no subspace to check, so only
        // samples between them count. The flag below makes sure that such a sample occurred.
        if (subspaces == 0 || subspaces == 4) continue;
        saw_mixed = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& transform = function.components[i].coordinate_transform;
            if (transform.kind != CK::SubspaceRotation) continue;
            // The stream is the component's position in the function, not its rank among the
            // subspace components, so a change of kind elsewhere does not alter this subspace.
            EXPECT_EQ(transform.selected_indices, detail::random_subspace(8, function.seed, i));
        }
    }
    EXPECT_TRUE(saw_mixed);
}

TEST(ComposedSampling, DeceptiveMembersSpreadOptimaAndBiases) {
    auto spec = with_compositions({{PK::DpmSoftmax, 1.0, {}}}, 3);
    // Rotations keep the full-length optimum, so it can be compared directly with the drawn
    // centres, without restricting it first.
    spec.coordinate_transforms = {{CK::Rotation, 1.0, {}}};
    spec.xopt_domain_shrink_factor = 0.5;
    const Domain domain(4, -100.0, 100.0);
    for (const auto& function : sample_many(spec, 4, 5)) {
        // The first component has bias 0 and sits on the function's optimum, which keeps it the
        // lowest one. The others rise in steps of 20 and move to optima of their own: three
        // components need two extra centres, drawn from the function's seed with the spec's shrink
        // factor of 0.5.
        EXPECT_EQ(function.composition.biases, (std::vector<double>{0.0, 20.0, 40.0}));
        EXPECT_TRUE(function.composition.centers.empty());
        const auto others = detail::prefix_stable_latin_hypercube_centers(function.seed, 0xD9CE17E25, domain, 2, 0.5);
        EXPECT_EQ(function.components[0].coordinate_transform.assigned_xopt, function.assigned_xopt);
        EXPECT_EQ(function.components[1].coordinate_transform.assigned_xopt, others[0]);
        EXPECT_EQ(function.components[2].coordinate_transform.assigned_xopt, others[1]);
    }

    spec.max_nested_composition_depth = 1;
    spec.nested_probability = 1.0;
    for (const auto& function : sample_many(spec, 4, 3)) {
        for (const auto& component : function.components) {
            // One level down the step is 10 instead of 20, so three components get 0, 10 and 20.
            EXPECT_EQ(component.composed_function->composition.biases, (std::vector<double>{0.0, 10.0, 20.0}));
        }
    }
}

// The first component of a deceptive member carries the function's optimum, and a partial subspace
// would fix only some of its coordinates. It is therefore widened to all six, after which the
// selections overlap and no longer form a partition.
TEST(ComposedSampling, DeceptiveFirstSubspaceComponentRotatesAllCoordinates) {
    auto spec = with_compositions({{PK::DpmBgSoftmax, 1.0, {}}}, 3);
    spec.coordinate_transforms = {{CK::SubspaceRotation, 1.0, {}}};
    for (const auto& function : sample_many(spec, 6, 10)) {
        EXPECT_EQ(function.components[0].coordinate_transform.selected_indices, detail::identity_indices(6));
        EXPECT_EQ(function.components[0].coordinate_transform.assigned_xopt, function.assigned_xopt);
        // The others keep their part of the partition.
        EXPECT_EQ(function.components[1].coordinate_transform.selected_indices.front(), 1);
        EXPECT_EQ(function.components[2].coordinate_transform.selected_indices.front(), 2);
    }
}

// Depth 1 and probability 1.0 make every component nested, so the child pointer can be
// dereferenced without a check.
TEST(ComposedSampling, NestedSubspaceChildLivesInTheSelectedCoordinates) {
    auto spec = with_compositions({{PK::CpmWeightedSum, 1.0, {}}}, 2);
    spec.coordinate_transforms = {{CK::SubspaceRotation, 1.0, {}}};
    spec.max_nested_composition_depth = 1;
    spec.nested_probability = 1.0;
    spec.lower_bound = -4.0;
    spec.upper_bound = 6.0;
    for (const auto& function : sample_many(spec, 5, 5)) {
        for (const auto& component : function.components) {
            const auto& selected = component.coordinate_transform.selected_indices;
            const FunctionSpec& child = *component.composed_function;
            // The child's box has one entry per selected coordinate, with the suite's bounds
            // repeated. If three of five coordinates are selected, the child has dimension 3 and
            // the bounds -4 and 6 three times each.
            EXPECT_EQ(child.dimension, static_cast<int>(selected.size()));
            EXPECT_EQ(child.domain.lower_bound, std::vector<double>(selected.size(), -4.0));
            EXPECT_EQ(child.domain.upper_bound, std::vector<double>(selected.size(), 6.0));
            EXPECT_EQ(child.assigned_xopt, detail::restrict_point(function.assigned_xopt, selected));
        }
    }
}

// An unusable composition is stopped at two points. The constructor refuses it when its
// probability is positive, and the sampler throws a logic_error if it is drawn all the same, which
// sample_many reaches because no suite is constructed.
TEST(ComposedSampling, UnbuildableKindsAreRefusedAtConstructionAndWhenDrawn) {
    SuiteSpec spec = with_compositions({{PK::None, 1.0, {}}}, 2);
    // One more than the 34 base functions, so there is exactly one composed member that needs a
    // composition.
    spec.requested_number_of_functions = 35;
    expect_error<std::invalid_argument>(
        [&] { quiet_suite(spec, 2); },
        "suite spec compositions entry 1: kind none cannot combine the components of a composed member");
    expect_error<std::logic_error>([&] { sample_many(spec, 2, 1); }, "unhandled composition kind in suite spec");
    // With probability 0 the entry can stay in the list: the constructor accepts it, and building
    // member 35 picks the max composition instead.
    spec.compositions = {{PK::None, 0.0, {}}, {PK::CpmMax, 1.0, {}}};  // never drawn
    EXPECT_EQ(quiet_suite(spec, 2)(35, {{0.0, 0.0}}).size(), 1u);

    // The reset removes the composition list set above, so the error can only come from the
    // unknown value transform kind.
    spec = SuiteSpec{};
    spec.value_transforms = {{static_cast<VK>(42), 1.0, {}}};
    expect_error<std::logic_error>([&] { sample_many(spec, 2, 1); }, "unhandled value transform kind in suite spec");
}

// Two separate runs must agree spec for spec. The depth limit of 2 with probability 0.5 brings the
// nesting decisions into the comparison, so hidden state shared between calls would show up as a
// difference.
TEST(ComposedSampling, SameSeedGivesTheSameStructure) {
    SuiteSpec spec;
    spec.max_nested_composition_depth = 2;
    spec.nested_probability = 0.5;
    const auto first = sample_many(spec, 6, 10);
    const auto second = sample_many(spec, 6, 10);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}

}  // namespace
