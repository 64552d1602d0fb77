#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tolvarine/basic.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine {

// Suite specification model and suite files.

/// One weighted entry of a suite's choice list: the kind drawn, its weight and the parameters handed on.
template <typename Kind>
struct WeightedChoice {
    Kind kind{};
    double probability = 1.0;
    std::vector<double> parameters;
};

using CoordinateTransformChoice = WeightedChoice<CoordinateTransformKind>;
using ValueTransformChoice = WeightedChoice<ValueTransformKind>;
using CompositionChoice = WeightedChoice<CompositionKind>;

namespace detail {

/// The built-in coordinate-transform distribution (fresh copy).
std::vector<CoordinateTransformChoice> default_coordinate_transform_choices();
/// The built-in value-transform distribution (fresh copy).
std::vector<ValueTransformChoice> default_value_transform_choices();
/// The built-in composition distribution (fresh copy; holds CpmPowerMean twice).
std::vector<CompositionChoice> default_composition_choices();

}  // namespace detail

/// Declarative recipe of a BenchmarkSuite; a plain value, checked only when a suite is built.
struct SuiteSpec {
    std::string supported_dimensions = "any";
    std::vector<BasicFunctionId> base_functions = list_basic_functions();
    std::vector<BasicFunctionId> composition_base_functions = list_basic_functions();
    std::vector<CoordinateTransformChoice> coordinate_transforms = detail::default_coordinate_transform_choices();
    std::vector<ValueTransformChoice> value_transforms = detail::default_value_transform_choices();
    std::vector<CompositionChoice> compositions = detail::default_composition_choices();
    std::int32_t min_components = 2;
    std::int32_t max_components = 4;
    std::int32_t max_nested_composition_depth = 0;
    double nested_probability = 0.0;
    std::int32_t requested_number_of_functions = 0;
    std::uint64_t master_seed = 1;
    double lower_bound = -100.0;
    double upper_bound = 100.0;
    double assigned_fopt = 100.0;
    double xopt_domain_shrink_factor = 0.8;
    std::string suite_label;
};

namespace detail {

/// The text without the six ASCII white-space characters at either end.
std::string trim_whitespace(const std::string& text);
/// Sorted distinct dimensions named by a supported_dimensions text; throws std::invalid_argument
/// (and std::out_of_range for numbers beyond int).
std::vector<int> parse_supported_dimensions(const std::string& text, int ambient_dimension);
/// The base-function pool, first occurrences in order; empty means all; throws std::invalid_argument.
std::vector<BasicFunctionId> resolve_base_function_pool(const std::vector<BasicFunctionId>& ids);
/// The composition pool; empty means base_pool; throws std::invalid_argument.
std::vector<BasicFunctionId> resolve_composition_base_function_pool(const std::vector<BasicFunctionId>& ids,
                                                                    const std::vector<BasicFunctionId>& base_pool);
/// The list, or the defaults when it is empty; throws std::invalid_argument unless the weights are a distribution.
template <typename Kind>
std::vector<WeightedChoice<Kind>> effective_choices(const std::vector<WeightedChoice<Kind>>& choices,
                                                    const std::vector<WeightedChoice<Kind>>& defaults);
/// Number of entries with a positive probability.
template <typename Kind>
std::size_t count_positive_choices(const std::vector<WeightedChoice<Kind>>& choices);
/// Checks component counts, nesting depth and nesting probability; throws std::invalid_argument.
void check_suite_numbers(const SuiteSpec& spec);
/// The number of suite functions: requested, or one per pool entry; throws std::invalid_argument.
int effective_number_of_functions(const SuiteSpec& spec, std::size_t pool_size);

extern template std::vector<CoordinateTransformChoice> effective_choices(
    const std::vector<CoordinateTransformChoice>&, const std::vector<CoordinateTransformChoice>&);
extern template std::vector<ValueTransformChoice> effective_choices(const std::vector<ValueTransformChoice>&,
                                                                    const std::vector<ValueTransformChoice>&);
extern template std::vector<CompositionChoice> effective_choices(const std::vector<CompositionChoice>&,
                                                                 const std::vector<CompositionChoice>&);
extern template std::size_t count_positive_choices(const std::vector<CoordinateTransformChoice>&);
extern template std::size_t count_positive_choices(const std::vector<ValueTransformChoice>&);
extern template std::size_t count_positive_choices(const std::vector<CompositionChoice>&);

}  // namespace detail

/// Reads a suite specification file (bare, or under suite_spec); throws std::invalid_argument,
/// prefixed "failed to load suite spec: " for YAML errors.
SuiteSpec load_suite_spec(const std::string& path);

// Blueprints, suites and manifests.

}  // namespace Tolvarine
