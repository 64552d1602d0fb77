/*
 * Plans a suite's members and supplies the seeded building blocks their specifications are made
 * from. make_blueprints fixes a seed per function index; base_function_spec later turns a
 * base-function blueprint into a one-component specification, drawing the optimum and passing it
 * through suite_function_spec and coordinate_transform_from_choice. The composed sampler reuses
 * the same helpers. No state survives between calls: randomness comes from the seeds passed in, so
 * a member can be rebuilt on its own. The saturating helpers serve the count of possible
 * structures.
 */
#include "suite/blueprints.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tolvarine::detail {

namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t subspace_tag = 0xB10C50B5;

// saturated - b cannot wrap, so the overflow is detected before the addition: with a = 2^64 - 2
// and b = 3 the limit is 2^64 - 4, and the result saturates.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    // Guards the division below against b = 0.
    if (a == 0 || b == 0) return 0;
    return a > saturated / b ? saturated : a * b;
}

// Square and multiply: once a partial product saturates, the exact power is at least as large.
std::uint64_t saturating_power(std::uint64_t base, std::uint64_t exponent) {
    // An exponent of 0 returns this 1 even for base 0, which gives the k = 0 term of the structure
    // count its value.
    std::uint64_t result = 1;
    while (exponent > 0) {
        if (exponent & 1) result = saturating_multiply(result, base);
        exponent >>= 1;
        // Skips the squaring after the last bit, whose result nobody would read. For 3^5 the base
        // goes 3, 9, 81 and the result 3, then 3 * 81 = 243.
        if (exponent > 0) base = saturating_multiply(base, base);
    }
    return result;
}

}  // namespace

std::vector<FunctionBlueprint> make_blueprints(const std::vector<BasicFunctionId>& pool,
                                               const std::vector<CoordinateTransformChoice>& coordinate_choices,
                                               std::uint64_t master_seed, int count) {
    std::vector<FunctionBlueprint> blueprints;
    blueprints.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // One generator per index keeps a member's transform independent of the other pool
        // entries. The offsets 4096 and 8192 keep the inputs of this draw and of the member seeds
        // disjoint for pools of up to 4096 entries.
        Generator generator(mix_seed(master_seed + i + 4096));
        const CoordinateTransformChoice& choice = weighted_choice(coordinate_choices, generator);
        blueprints.push_back({false, pool[i], choice, mix_seed(master_seed + i + 8192)});
    }
    // Continues the suite-wide index: a pool of 24 and a count of 30 give composed members 24 to
    // 29.
    for (std::uint64_t j = pool.size(); j < static_cast<std::uint64_t>(count); ++j) {
        // Sphere and the empty choice are fillers; sample_composed_function_spec draws the
        // structure of a composed member from its seed.
        blueprints.push_back({true, BasicFunctionId::Sphere, {}, mix_seed(master_seed + j + 16384)});
    }
    return blueprints;
}

// Keeps per_component^k as a running product. With B = 2, P = 3, d = 2, c = 1, b = 2 and k from 1
// to 2, the factor is 6 and the total grows 2, 14, 86. If max_components is below min_components,
// base_pool_size alone is returned.
std::uint64_t theoretical_max_structures(std::uint64_t base_pool_size, std::uint64_t composition_pool_size,
                                         std::uint64_t coordinate_kinds, std::uint64_t value_kinds,
                                         std::uint64_t composition_kinds, int min_components, int max_components) {
    const std::uint64_t per_component =
        saturating_multiply(saturating_multiply(composition_pool_size, coordinate_kinds), value_kinds);
    std::uint64_t total = base_pool_size;
    std::uint64_t power = saturating_power(per_component, static_cast<std::uint64_t>(min_components));
    // k is 64 bits wide so that stepping past a max_components equal to the largest int does not
    // overflow.
    for (std::int64_t k = min_components; k <= max_components; ++k) {
        total = saturating_add(total, saturating_multiply(composition_kinds, power));
        const std::uint64_t next = saturating_multiply(power, per_component);
        // A power that stopped changing (factor 1, zero or saturated) makes every further term equal: add them
        // at once instead of walking up to two billion component counts.
        if (next == power) {
            // The term for k is already in total, so only the later ones remain: factor 1, b = 3
            // and k from 2 to 5 add 3 first, then 3 * 3 = 9 here.
            const auto remaining = static_cast<std::uint64_t>(max_components - k);
            return saturating_add(total, saturating_multiply(saturating_multiply(composition_kinds, next), remaining));
        }
        power = next;
    }
    return total;
}

std::vector<int> identity_indices(int n) {
    require(n > 0, "dimension must be positive");
    std::vector<int> indices(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) indices[static_cast<std::size_t>(i)] = i;
    return indices;
}

std::vector<int> random_subspace(int n, std::uint64_t seed, std::uint64_t index) {
    require(n > 0, "subspace dimension must be positive");
    std::vector<int> selected;
    for (int i = 0; i < n; ++i) {
        // A generator per coordinate makes the decision for i independent of n; index separates
        // the components of a member that share one seed.
        Generator generator(indexed_seed(seed, subspace_tag, index, static_cast<std::uint64_t>(i)));
        if (uniform01(generator) < 0.5) selected.push_back(i);
    }
    // For n = 1 both outcomes therefore give {0}.
    if (selected.empty()) selected.push_back(0);
    return selected;
}

// The indices need be neither sorted nor unique: (5, 6, 7) at {2, 0, 2} gives (7, 5, 7).
std::vector<double> restrict_point(const std::vector<double>& point, const std::vector<int>& indices) {
    std::vector<double> restricted;
    restricted.reserve(indices.size());
    for (const int index : indices) {
        require(index >= 0 && static_cast<std::size_t>(index) < point.size(), "selected coordinate index out of range");
        restricted.push_back(point[static_cast<std::size_t>(index)]);
    }
    return restricted;
}

// Leaves composition and components to the caller. xopt is taken by value and moved, so a caller
// that still needs the point passes a copy.
FunctionSpec suite_function_spec(int n, const Domain& domain, std::uint64_t seed, std::vector<double> xopt,
                                 const std::string& suite_label, double fopt, const std::string& role) {
    FunctionSpec spec;
    spec.dimension = n;
    spec.domain = {n, domain.lower, domain.upper};
    spec.assigned_xopt = std::move(xopt);
    spec.assigned_fopt = fopt;
    spec.seed = seed;
    spec.metadata = {"suite_label=" + suite_label, "suite_role=" + role};
    return spec;
}

// Takes xopt in all n coordinates. For a subspace with n = 5 and indices {1, 3}, the output
// dimension becomes 2 and the optimum shrinks to entries 1 and 3; the other kinds ignore selected.
CoordinateTransformSpec coordinate_transform_from_choice(const CoordinateTransformChoice& choice, int n,
                                                         const std::vector<double>& xopt, std::uint64_t seed,
                                                         const std::optional<std::vector<int>>& selected) {
    CoordinateTransformSpec transform;
    transform.kind = choice.kind;
    transform.input_dimension = n;
    transform.output_dimension = n;
    transform.assigned_xopt = xopt;
    transform.seed = seed;
    switch (choice.kind) {
        case CoordinateTransformKind::None:
        case CoordinateTransformKind::Rotation:
        case CoordinateTransformKind::Affine:
            return transform;
        case CoordinateTransformKind::SubspaceRotation:
            // An absent list asks for a random draw, whereas a present but empty one is an error.
            if (selected) {
                require(!selected->empty(), "subspace rotation selected indices must not be empty");
                for (const int index : *selected) {
                    require(index >= 0 && index < n, "subspace rotation selected index out of range");
                }
                transform.selected_indices = *selected;
            } else {
                transform.selected_indices = random_subspace(n, seed, 0);
            }
            transform.output_dimension = static_cast<int>(transform.selected_indices.size());
            transform.assigned_xopt = restrict_point(xopt, transform.selected_indices);
            return transform;
    }
    throw std::logic_error("unhandled coordinate transform kind in suite spec");
}

// optimum_stream keeps this point apart from the center_stream points that deceptive compositions
// draw from the same seed.
std::vector<double> member_optimum_point(std::uint64_t seed, const Domain& domain, double shrink_factor) {
    return prefix_stable_latin_hypercube_centers(seed, optimum_stream, domain, 1, shrink_factor).front();
}

FunctionSpec base_function_spec(const FunctionBlueprint& blueprint, const SuiteSpec& spec, int n,
                                const Domain& domain) {
    // The same point goes to the function and to its component's transform; the two must agree for
    // the declared optimum to be the component's own.
    std::vector<double> xopt = member_optimum_point(blueprint.seed, domain, spec.xopt_domain_shrink_factor);
    FunctionSpec function =
        suite_function_spec(n, domain, blueprint.seed, xopt, spec.suite_label, spec.assigned_fopt, "base");
    std::optional<std::vector<int>> selected;
    if (blueprint.coordinate_transform.kind == CoordinateTransformKind::SubspaceRotation) {
        // As the only component, it has to see all coordinates; a random subset would leave the
        // rest without influence on the value.
        selected = identity_indices(n);
    }
    ComponentSpec component;
    component.base_function = blueprint.base_function;
    component.coordinate_transform =
        coordinate_transform_from_choice(blueprint.coordinate_transform, n, xopt, blueprint.seed, selected);
    component.seed = blueprint.seed;
    function.components.push_back(std::move(component));
    return function;
}

}  // namespace Tolvarine::detail
