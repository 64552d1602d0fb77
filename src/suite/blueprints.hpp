#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compositions/composition_kinds.hpp"
#include "spec/resolution.hpp"
#include "spec/spec_detail.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/suite.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine::detail {

using FunctionBlueprint = BenchmarkSuite::FunctionBlueprint;

/// The entry at which the running sum of weights first exceeds total × uniform01 (one output), else the last
/// entry; throws std::invalid_argument for an empty list or a total that is not positive.
template <typename Kind>
const WeightedChoice<Kind>& weighted_choice(const std::vector<WeightedChoice<Kind>>& choices, Generator& generator) {
    require(!choices.empty(), "weighted choice list must not be empty");
    double total = 0.0;
    for (const auto& choice : choices) total += choice.probability;
    require(total > 0.0, "weighted choice list must have positive total probability");
    const double threshold = total * uniform01(generator);
    double running = 0.0;
    for (const auto& choice : choices) {
        running += choice.probability;
        if (running > threshold) return choice;
    }
    return choices.back();
}

/// One blueprint per function index: the pool's base-function members first, composed members after them.
std::vector<FunctionBlueprint> make_blueprints(const std::vector<BasicFunctionId>& pool,
                                               const std::vector<CoordinateTransformChoice>& coordinate_choices,
                                               std::uint64_t master_seed, int count);

/// B + sum over k = min ... max of b (P d c)^k in 64-bit arithmetic saturating at 2^64 - 1; expects
/// min_components >= 0.
std::uint64_t theoretical_max_structures(std::uint64_t base_pool_size, std::uint64_t composition_pool_size,
                                         std::uint64_t coordinate_kinds, std::uint64_t value_kinds,
                                         std::uint64_t composition_kinds, int min_components, int max_components);

/// 0, 1, ..., n - 1; throws std::invalid_argument "dimension must be positive".
std::vector<int> identity_indices(int n);

/// Each coordinate kept with probability one half from a stream of its own, ascending; never empty (falls back
/// to coordinate 0). Throws std::invalid_argument "subspace dimension must be positive".
std::vector<int> random_subspace(int n, std::uint64_t seed, std::uint64_t index);

/// The point's entries at the indices, in index order; throws std::invalid_argument for an index out of range.
std::vector<double> restrict_point(const std::vector<double>& point, const std::vector<int>& indices);

/// A suite member's specification without components: box, optimum, seed and the label/role metadata.
FunctionSpec suite_function_spec(int n, const Domain& domain, std::uint64_t seed, std::vector<double> xopt,
                                 const std::string& suite_label, double fopt, const std::string& role);

/// The transform of a drawn choice (its probability and parameters unused); throws std::invalid_argument for
/// bad selected indices and std::logic_error "unhandled coordinate transform kind in suite spec".
CoordinateTransformSpec coordinate_transform_from_choice(const CoordinateTransformChoice& choice, int n,
                                                         const std::vector<double>& xopt, std::uint64_t seed,
                                                         const std::optional<std::vector<int>>& selected);

/// The specification (ValueTransformSpec or CompositionSpec) of a drawn choice: its kind with the choice's
/// parameters, or the kind's defaults when it gives none, and never any for a kind without parameters; throws
/// std::logic_error `unhandled` for a kind outside the enumeration.
template <class Spec, class Kind>
Spec spec_from_choice(const WeightedChoice<Kind>& choice, const char* unhandled) {
    const auto* row = find_kind_row(choice.kind);
    if (row == nullptr) {
        throw std::logic_error(unhandled);
    }
    Spec spec;
    spec.kind = choice.kind;
    if (!row->defaults.empty()) {
        spec.parameters = choice.parameters.empty() ? row->defaults : choice.parameters;
    }
    return spec;
}

/// The overall optimum of the member with this seed, shared by base-function and composed members; throws
/// std::invalid_argument for a shrink factor outside (0, 1] or an empty box.
std::vector<double> member_optimum_point(std::uint64_t seed, const Domain& domain, double shrink_factor);

/// The one-component specification of a base-function member; throws the point generator's errors.
FunctionSpec base_function_spec(const FunctionBlueprint& blueprint, const SuiteSpec& spec, int n, const Domain& domain);

}  // namespace Tolvarine::detail
