#pragma once

#include <yaml-cpp/yaml.h>

#include "tolvarine/suite.hpp"

namespace Tolvarine::detail {

/// Reads a suite specification mapping; absent keys keep their defaults; throws std::invalid_argument
/// (yaml-cpp exceptions for scalars that do not convert).
SuiteSpec suite_spec_from_yaml(const YAML::Node& node);
/// The canonical suite specification mapping, all seventeen keys; throws std::logic_error for a kind
/// outside its enumeration.
YAML::Node suite_spec_to_yaml(const SuiteSpec& spec);

}  // namespace Tolvarine::detail
