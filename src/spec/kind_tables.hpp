#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "compositions/composition_kinds.hpp"
#include "tolvarine/function_spec.hpp"
#include "transforms/coordinate_kinds.hpp"
#include "transforms/value_kinds.hpp"

// What specifications add to the kinds' own rows (src/transforms, src/compositions): the enumeration a file's kind
// parses to, its member name in Python and the texts it parses from. Everything else is read from the kind's row.
namespace Tolvarine::detail {

template <class Kind, class Class>
struct KindNames {
    Kind kind;
    const char* enumerator;                 // member name in Python
    std::vector<std::string_view> aliases;  // normalised texts that parse to the kind
    Class kind_class;                       // the class of the kind's row
};

using CoordinateTransformNames = KindNames<CoordinateTransformKind, CoordinateTransformClass>;
using ValueTransformNames = KindNames<ValueTransformKind, ValueTransformClass>;
using CompositionNames = KindNames<CompositionKind, CompositionClass>;

/// Every kind of a family, in enumeration order.
std::span<const CoordinateTransformNames> coordinate_transform_kinds();
std::span<const ValueTransformNames> value_transform_kinds();
std::span<const CompositionNames> composition_kinds();

/// The row of a kind, or nullptr for a value outside the enumeration.
const CoordinateTransformKindRow* find_kind_row(CoordinateTransformKind kind);
const ValueTransformKindRow* find_kind_row(ValueTransformKind kind);
const CompositionKindRow* find_kind_row(CompositionKind kind);

/// The row of a kind; throw std::logic_error "unhandled ... kind" for a value outside the enumeration.
const CoordinateTransformKindRow& kind_row(CoordinateTransformKind kind);
const ValueTransformKindRow& kind_row(ValueTransformKind kind);
const CompositionKindRow& kind_row(CompositionKind kind);

}  // namespace Tolvarine::detail
