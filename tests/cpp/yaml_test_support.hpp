#pragma once

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files/yaml_io.hpp"
#include "tolvarine/spec.hpp"

namespace test_support {

/// The document as the emitter writes it.
inline std::string emit(const YAML::Node& node) {
    YAML::Emitter emitter;
    emitter << node;
    return emitter.c_str();
}

/// The written form of a specification.
inline std::string emit(const Tolvarine::FunctionSpec& spec) {
    return emit(Tolvarine::detail::function_spec_to_yaml(spec));
}

/// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
