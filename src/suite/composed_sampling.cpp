#include "suite/composed_sampling.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "builder/component_pipeline.hpp"
#include "suite/blueprints.hpp"

namespace Tolvarine::detail {

namespace {

constexpr std::uint64_t structure_tag = 0xA11CE5EED;
constexpr std::uint64_t partition_tag = 0xC0A7E5;
constexpr std::uint64_t live_function_tag = 0x1F1EF00D;

// These sum over neighbouring coordinate pairs, so on a single coordinate they are constant: a component seeing
// one coordinate through them could never change the function's value.
bool is_constant_at(BasicFunctionId id, int dimension) {
    if (dimension != 1) return false;
    switch (id) {
        case BasicFunctionId::Rosenbrock:
        case BasicFunctionId::GriewankRosenbrock:
        case BasicFunctionId::SchafferF6:
        case BasicFunctionId::SchafferF7:
        case BasicFunctionId::SchafferF7Cond1000:
            return true;
        default:
            return false;
    }
}

// The drawn function, or where it would be constant on the component's coordinates, one of the pool's others drawn
// from a stream of the component's own, so that nothing else about the member changes.
BasicFunctionId live_base_function(BasicFunctionId drawn, const std::vector<BasicFunctionId>& pool, int dimension,
                                   std::uint64_t component_seed) {
    if (!is_constant_at(drawn, dimension)) return drawn;
    std::vector<BasicFunctionId> live;
    std::copy_if(pool.begin(), pool.end(), std::back_inserter(live),
                 [dimension](BasicFunctionId id) { return !is_constant_at(id, dimension); });
    if (live.empty()) return drawn;
    Generator generator(indexed_seed(component_seed, live_function_tag, 0, 0));
    return live[static_cast<std::size_t>(uniform_int(generator, 0, static_cast<std::int32_t>(live.size()) - 1))];
}

bool is_subspace(const CoordinateTransformChoice& choice) {
    return choice.kind == CoordinateTransformKind::SubspaceRotation;
}

CompositionSpec composition_from_choice(const CompositionChoice& choice) {
    constexpr const char* unhandled = "unhandled composition kind in suite spec";
    // A composed member has several components, which no composition cannot combine.
    if (choice.kind == CompositionKind::None) {
        throw std::logic_error(unhandled);
    }
    return spec_from_choice<CompositionSpec>(choice, unhandled);
}

// Every coordinate goes to exactly one component: the first m in order, the rest to a group drawn from a stream of
// their own. Groups fill in ascending coordinate order, so they come out sorted and free of duplicates.
std::vector<std::vector<int>> partition_coordinates(int dimension, int groups, std::uint64_t seed) {
    std::vector<std::vector<int>> partition(static_cast<std::size_t>(groups));
    for (int j = 0; j < dimension; ++j) {
        int group = j;
        if (j >= groups) {
            Generator generator(indexed_seed(seed, partition_tag, static_cast<std::uint64_t>(j), 0));
            group = uniform_int(generator, 0, groups - 1);
        }
        partition[static_cast<std::size_t>(group)].push_back(j);
    }
    for (auto& group : partition) {
        if (group.empty()) group.push_back(0);
    }
    return partition;
}

}  // namespace

ComposedSampling composed_sampling(const SuiteSpec& spec) {
    auto pool = resolve_base_function_pool(spec.base_functions);
    return {spec, effective_choices(spec.compositions, default_composition_choices()),
            effective_choices(spec.coordinate_transforms, default_coordinate_transform_choices()),
            effective_choices(spec.value_transforms, default_value_transform_choices()),
            resolve_composition_base_function_pool(spec.composition_base_functions, pool)};
}

FunctionSpec sample_composed_function_spec(const ComposedSampling& sampling, int depth, int remaining_depth,
                                           int dimension, const Domain& domain, const std::vector<double>& xopt,
                                           std::uint64_t seed) {
    const SuiteSpec& spec = sampling.spec;
    const auto level = static_cast<std::uint64_t>(static_cast<std::int64_t>(depth) + 1);
    Generator generator(mix_seed(level ^ structure_tag ^ seed));

    const CompositionChoice& composition_choice = weighted_choice(sampling.compositions, generator);
    const int count = uniform_int(generator, spec.min_components, spec.max_components);
    const auto components = static_cast<std::size_t>(count);

    const bool top_level = depth == 0;
    const double fopt = top_level ? spec.assigned_fopt : 0.0;
    FunctionSpec function =
        suite_function_spec(dimension, domain, seed, xopt, spec.suite_label, fopt, top_level ? "composed" : "nested");
    function.composition = composition_from_choice(composition_choice);
    const bool deceptive = composition_mode(function.composition.kind) == CompositionMode::Deceptive;

    std::vector<std::vector<double>> optima(components, xopt);
    if (deceptive) {
        const auto others = prefix_stable_latin_hypercube_centers(seed, center_stream, domain, count - 1,
                                                                  spec.xopt_domain_shrink_factor);
        std::copy(others.begin(), others.end(), optima.begin() + 1);
        const double spacing = 0.1 * fopt + 10.0;
        for (std::size_t i = 0; i < components; ++i) {
            function.composition.biases.push_back(static_cast<double>(i) * spacing);
        }
    }

    std::vector<CoordinateTransformChoice> transforms;
    transforms.reserve(components);
    for (std::size_t i = 0; i < components; ++i) {
        transforms.push_back(weighted_choice(sampling.coordinate_transforms, generator));
    }

    std::vector<std::vector<int>> selected(components);
    const auto subspaces = std::count_if(transforms.begin(), transforms.end(), is_subspace);
    if (subspaces == count) {
        selected = partition_coordinates(dimension, count, seed);
    } else if (subspaces > 0) {
        for (std::size_t i = 0; i < components; ++i) {
            if (is_subspace(transforms[i])) selected[i] = random_subspace(dimension, seed, i);
        }
    }
    // The first component of a deceptive composition sits at the optimum with bias 0: it rotates in all coordinates.
    if (deceptive && is_subspace(transforms[0])) selected[0] = identity_indices(dimension);

    const auto pool_size = static_cast<std::int32_t>(sampling.composition_pool.size());
    for (std::size_t i = 0; i < components; ++i) {
        ComponentSpec component;
        component.seed = mix_seed((seed + 1) + i);
        const bool nested = remaining_depth >= 1 && uniform01(generator) < spec.nested_probability;
        const bool subspace = is_subspace(transforms[i]);
        component.coordinate_transform =
            coordinate_transform_from_choice(transforms[i], dimension, optima[i], component.seed,
                                             subspace ? std::optional<std::vector<int>>(selected[i]) : std::nullopt);
        component.value_transform = spec_from_choice<ValueTransformSpec>(
            weighted_choice(sampling.value_transforms, generator), "unhandled value transform kind in suite spec");
        if (nested) {
            const int budget = uniform_int(generator, 1, remaining_depth);
            // A subspace component's child lives in the selected coordinates only.
            Domain child_domain = domain;
            std::vector<double> child_xopt = optima[i];
            if (subspace) {
                child_domain = selected_domain(domain, selected[i]);
                child_xopt = restrict_point(optima[i], selected[i]);
            }
            // The child draws from generators of its own only.
            component.composed_function = std::make_shared<FunctionSpec>(sample_composed_function_spec(
                sampling, depth + 1, budget - 1, child_domain.dimension(), child_domain, child_xopt, component.seed));
        } else {
            const BasicFunctionId drawn =
                sampling.composition_pool[static_cast<std::size_t>(uniform_int(generator, 0, pool_size - 1))];
            component.base_function = live_base_function(
                drawn, sampling.composition_pool, component.coordinate_transform.output_dimension, component.seed);
        }
        function.components.push_back(std::move(component));
    }
    return function;
}

}  // namespace Tolvarine::detail
