#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "spec/spec_detail.hpp"
#include "tolvarine/spec.hpp"

// One row per kind of each family: everything that names, parses, writes, labels, builds or evaluates a kind
// reads its row, so a new kind is its formula, its class and one row here.
namespace Tolvarine::detail {

struct CoordinateTransformKindRow {
    CoordinateTransformKind kind;
    const char* enumerator;                 // member name in Python
    std::string_view name;                  // written to files
    std::vector<std::string_view> aliases;  // normalised texts that parse to the kind
    CoordinateTransformClass transform_class;
    std::string_view label;
    /// The transform of a resolved specification: its matrix drawn from the seed when none is given.
    std::shared_ptr<const CoordinateTransform> (*make)(const CoordinateTransformSpec& spec, std::vector<double> target);
    /// Writes the matrix (and selected indices) that a transform `make` built uses into its specification.
    void (*record)(CoordinateTransformSpec& spec, const CoordinateTransform& transform);
    /// What a given matrix must be, unless the seed draws it; null for a kind whose matrix is never checked.
    bool (*keeps_promise)(const std::vector<std::vector<double>>& matrix);
    std::string_view broken_promise;  // the message when it is not
};

struct ValueTransformKindRow {
    ValueTransformKind kind;
    const char* enumerator;
    std::string_view name;
    std::vector<std::string_view> aliases;
    ValueTransformClass transform_class;
    std::string_view label;
    std::vector<double> defaults;  // positional parameters, in order
    /// The checked transform of a canonical parameter list.
    std::shared_ptr<const ValueTransform> (*make)(const std::vector<double>& p);
    /// The builder's unchecked formula on the same parameters.
    double (*evaluate)(double u, const double* p);
};

struct CompositionKindRow {
    CompositionKind kind;  // the composition built reports the same number as its class
    const char* enumerator;
    std::string_view name;
    std::vector<std::string_view> aliases;
    std::string_view label;
    CompositionMode mode;
    std::vector<double> defaults;
    /// The composition of `count` components with canonical parameters `p`, after the checks of its mode.
    std::shared_ptr<const CompositionFunction> (*make)(const CompositionSpec& spec, const std::vector<double>& p,
                                                       int count);
};

std::span<const CoordinateTransformKindRow> coordinate_transform_kinds();
std::span<const ValueTransformKindRow> value_transform_kinds();
std::span<const CompositionKindRow> composition_kinds();

/// The row of a kind, or nullptr for a value outside the enumeration.
const CoordinateTransformKindRow* find_kind_row(CoordinateTransformKind kind);
const ValueTransformKindRow* find_kind_row(ValueTransformKind kind);
const CompositionKindRow* find_kind_row(CompositionKind kind);

/// The row of a kind; throw std::logic_error "unhandled ... kind" for a value outside the enumeration.
const CoordinateTransformKindRow& kind_row(CoordinateTransformKind kind);
const ValueTransformKindRow& kind_row(ValueTransformKind kind);
const CompositionKindRow& kind_row(CompositionKind kind);

/// The row reporting a class, or nullptr (for the mixed class and values outside the enumeration).
const CoordinateTransformKindRow* class_row(CoordinateTransformClass value);
const ValueTransformKindRow* class_row(ValueTransformClass value);
const CompositionKindRow* class_row(CompositionClass value);

}  // namespace Tolvarine::detail
