#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// Lookups in the small constant tables of kinds.
namespace Tolvarine::detail {

/// The first row whose `field` equals `value`, or nullptr.
template <class Row, std::size_t N, class Field, class Value>
const Row* find_row(const std::array<Row, N>& rows, Field Row::* field, const Value& value) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.*field == value; });
    return row == rows.end() ? nullptr : &*row;
}

}  // namespace Tolvarine::detail
