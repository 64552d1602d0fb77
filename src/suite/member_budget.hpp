#pragma once

#include "spec/build_cost.hpp"
#include "tolvarine/suite.hpp"

namespace Tolvarine::detail {

/// The cost of the most expensive member a suite of this specification can draw at this dimension: every component
/// nested as deep as allowed, every transform as wide as the suite. `composed_members` says whether any index beyond
/// the base-function members exists.
BuildCost worst_member_cost(const SuiteSpec& spec, int dimension, bool composed_members);

/// Throws std::invalid_argument "suite member exceeds the limit of ..." naming the fields that multiply, when the
/// worst member is over the function budget.
void require_members_within_budget(const SuiteSpec& spec, int dimension, bool composed_members);

}  // namespace Tolvarine::detail
