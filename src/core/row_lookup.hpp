#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

// Lookups in the small constant tables of kinds.
namespace Tolvarine::detail {

/// The first row whose `field` equals `value`, or nullptr.
template <class Row, std::size_t N, class Field, class Value>
const Row* find_row(const std::array<Row, N>& rows, Field Row::* field, const Value& value) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.*field == value; });
    return row == rows.end() ? nullptr : &*row;
}

/// The row found; throws std::logic_error `unhandled` for nullptr (a value outside the enumeration).
template <class Row>
const Row& require_row(const Row* row, const char* unhandled) {
    if (row == nullptr) {
        throw std::logic_error(unhandled);
    }
    return *row;
}

}  // namespace Tolvarine::detail
