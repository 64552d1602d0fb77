#pragma once

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include "tolvarine/suite.hpp"

namespace Tolvarine::detail {

/// Access to a suite's private state: its documents for the library's writers, and what checks need to observe.
struct SuiteInternals {
    /// The function's exported document; a function not built yet is built for this call only. Throws as
    /// BenchmarkSuite::function().
    static YAML::Node function_document(const BenchmarkSuite& suite, int index);
    /// The manifest: the specification, dimension, size, structure count and every function's document;
    /// throws the errors of building a function.
    static YAML::Node manifest(const BenchmarkSuite& suite);

    /// The specification as stored. Construction checks everything a build reads, so a member whose build fails
    /// can only be made by changing the specification afterwards.
    static SuiteSpec& stored_spec(BenchmarkSuite& suite) { return suite.spec_; }
    static const std::vector<BenchmarkSuite::FunctionBlueprint>& blueprints(const BenchmarkSuite& suite) {
        return suite.blueprints_;
    }
    /// How many builds function() has started, failed ones included.
    static std::size_t builds_started(const BenchmarkSuite& suite) {
        const std::lock_guard lock(*suite.cache_mutex_);
        return suite.builds_started_;
    }
    static std::size_t built_functions(const BenchmarkSuite& suite) {
        return static_cast<std::size_t>(
            std::count_if(suite.cache_.begin(), suite.cache_.end(), [](const auto& slot) { return slot != nullptr; }));
    }
};

}  // namespace Tolvarine::detail
