#include <string>

#include "files/yaml_io.hpp"
#include "tolvarine/spec.hpp"

// The file entry points of functions: the readers and writers of specification documents live in src/files.
namespace Tolvarine {

void BenchmarkFunction::export_spec(const std::string& path) const {
    detail::write_text_file(path, detail::function_document_text(spec()));
}

FunctionSpec load_function_spec(const std::string& path) {
    UnknownKeys ignored;
    return load_function_spec(path, ignored);
}

FunctionSpec load_function_spec(const std::string& path, UnknownKeys& unknown_keys) {
    return detail::read_function_spec_file(path, unknown_keys);
}

BenchmarkFunction make_benchmark_function(const std::string& path) {
    return BenchmarkFunction(load_function_spec(path));
}

BenchmarkFunction make_benchmark_function(const std::string& path, UnknownKeys& unknown_keys) {
    return BenchmarkFunction(load_function_spec(path, unknown_keys));
}

}  // namespace Tolvarine
