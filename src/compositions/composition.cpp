/*
 * Checks the point and values in apply before handing both to the class's raw_apply, and looks up
 * the label of a composition class.
 */
#include <string>

#include "compositions/composition_kinds.hpp"
#include "tolvarine/compositions.hpp"
#include "tolvarine/core.hpp"

namespace Tolvarine {

std::string to_string(CompositionClass value) {
    const auto* row = detail::class_row(value);
    // A value outside the enumeration has no row.
    return row != nullptr ? std::string(row->label) : "UNKNOWN";
}

double CompositionFunction::apply(const std::vector<double>& x, const std::vector<double>& values) const {
    detail::require(!values.empty(), "composition requires at least one component");
    detail::require(!x.empty(), "composition point must not be empty");
    return raw_apply(x, values);
}

}  // namespace Tolvarine
