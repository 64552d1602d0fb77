#include <yaml-cpp/yaml.h>

#include "spec/yaml_io.hpp"
#include "suite/suite_yaml.hpp"
#include "tolvarine/suite.hpp"

namespace Tolvarine {

YAML::Node BenchmarkSuite::export_manifest() const {
    YAML::Node manifest(YAML::NodeType::Map);
    manifest["format"] = "tolvarine.benchmark_suite_manifest";
    manifest["format_version"] = 1;
    manifest["suite_spec"] = detail::suite_spec_to_yaml(spec_);
    manifest["dimension"] = dimension_;
    manifest["size"] = size();
    manifest["theoretical_max_number_of_functions"] = theoretical_max_;
    YAML::Node functions(YAML::NodeType::Sequence);
    for (int index = 1; index <= size(); ++index) {
        YAML::Node entry = export_function_spec(index);
        entry["index"] = index;
        functions.push_back(entry);
    }
    manifest["functions"] = functions;
    return manifest;
}

// The whole manifest is built before the file is opened, so a failed build leaves no file behind.
void BenchmarkSuite::export_manifest(const std::string& path) const {
    detail::write_yaml_file(path, export_manifest());
}

YAML::Node BenchmarkSuite::export_spec() const {
    return export_manifest();
}

void BenchmarkSuite::export_spec(const std::string& path) const {
    export_manifest(path);
}

}  // namespace Tolvarine
