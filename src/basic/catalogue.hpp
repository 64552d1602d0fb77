#pragma once

#include <string_view>

#include "tolvarine/basic.hpp"

namespace Tolvarine::detail {

/// What the catalogue fixes for one id apart from its formula.
struct BasicFunctionInfo {
    std::string_view name;
    std::string_view description;
    double lower;  // default box, the same in every coordinate
    double upper;
};

/// Catalogue entry of `id`; throws std::invalid_argument "unknown basic function id".
const BasicFunctionInfo& basic_function_info(BasicFunctionId id);

}  // namespace Tolvarine::detail
