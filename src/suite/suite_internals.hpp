#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "tolvarine/suite.hpp"

namespace Tolvarine::detail {

/// Read access to a suite's private state, for checks that the public interface cannot observe.
struct SuiteInternals {
    static const std::vector<BenchmarkSuite::FunctionBlueprint>& blueprints(const BenchmarkSuite& suite) {
        return suite.blueprints_;
    }
    static std::size_t built_functions(const BenchmarkSuite& suite) {
        return static_cast<std::size_t>(
            std::count_if(suite.cache_.begin(), suite.cache_.end(), [](const auto& slot) { return slot != nullptr; }));
    }
};

}  // namespace Tolvarine::detail
