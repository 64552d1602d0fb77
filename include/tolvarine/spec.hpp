#pragma once

#include <string>
#include <vector>

#include "tolvarine/benchmark_function.hpp"
#include "tolvarine/function_spec.hpp"

namespace Tolvarine {

// Function specification files.

/// Reads a function specification file as written (not resolved); throws std::invalid_argument, library errors
/// prefixed "failed to load function spec: ".
FunctionSpec load_function_spec(const std::string& path);
/// Builds the function of a specification file; throws the errors of load_function_spec and of construction.
BenchmarkFunction make_benchmark_function(const std::string& path);
/// The same, reporting unknown keys to `unknown_keys`.
FunctionSpec load_function_spec(const std::string& path, UnknownKeys& unknown_keys);
BenchmarkFunction make_benchmark_function(const std::string& path, UnknownKeys& unknown_keys);

}  // namespace Tolvarine
