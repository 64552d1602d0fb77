#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/built_function.hpp"
#include "spec/spec_detail.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine::detail {

/// Deepest level of nested specifications a function may have; deeper ones are refused rather than
/// risking the stack.
inline constexpr int max_function_nesting = 64;
/// Largest function dimension, the same as every other dimension's.
inline constexpr int max_function_dimension = max_dimension;
/// Largest output dimension of a coordinate transform, whose square matrix (32 MiB) is built, recorded and exported;
/// one such matrix fills the whole matrix budget of a function.
inline constexpr int max_transform_dimension = 2048;

/// Stream tag of optimum points completed from a seed; suites place their members' optima with it too.
inline constexpr std::uint64_t optimum_stream = 11360573247703ULL;  // 0xA5516EED0D7
/// Stream tag of the generated centres of deceptive compositions, shared with the suite sampler.
inline constexpr std::uint64_t center_stream = 58466598437ULL;  // 0xD9CE17E25

/// Validates `spec` in place and fills in the optimum point, the DPM centres, every transform's dimensions and
/// optimum point and the canonical composition parameters; returns the function's box.
/// Throws std::invalid_argument for an invalid specification, std::logic_error for an unhandled kind.
Domain resolve_function_spec(FunctionSpec& spec);

/// Factor that brings the lower quartile of `values` to 1e5, at most 1e8; 1.0 for no values or a quartile not
/// above 1e-12.
double quartile_scale(std::vector<double> values);

/// How many components are basic and how many nest specifications at each level, e.g. "3 basic, 2 level-1 nested".
std::string component_types_text(const std::vector<ComponentSpec>& components);

}  // namespace Tolvarine::detail
