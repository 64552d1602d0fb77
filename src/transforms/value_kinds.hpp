#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "tolvarine/transforms.hpp"

// One row per value transform class: everything that labels, builds or evaluates the kind reads it, so that a new
// kind is its formula, its class and one row.
namespace Tolvarine::detail {

/// Most positional parameters any value transform takes; the builder's flattened form holds this many, and a row
/// with more does not compile.
inline constexpr std::size_t max_value_transform_parameters = 3;

/// A value transform's formula on its positional parameters, unguarded and unchecked.
using ValueFormula = double (*)(double u, const double* p);

/// The identity's formula: u itself.
double unchanged_value(double u, const double* p);

struct ValueTransformKindRow {
    ValueTransformClass transform_class;
    std::string_view name;  // the kind's name: its messages say it and specification files write it
    std::string_view label;
    std::vector<double> defaults;  // positional parameters, in order; as many as the formula takes
    /// The checked transform of a complete parameter list.
    std::shared_ptr<const ValueTransform> (*make)(const std::vector<double>& p);
    /// The builder's formula on the same parameters.
    ValueFormula formula;
    /// The order the checked transform multiplies in, where it differs from `formula` (NoisySmooth); else null.
    ValueFormula checked_formula;
};

std::span<const ValueTransformKindRow> value_transform_rows();

/// The row of a class, or nullptr (for the mixed class and values outside the enumeration).
const ValueTransformKindRow* class_row(ValueTransformClass value);

}  // namespace Tolvarine::detail
