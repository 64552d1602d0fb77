#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "tolvarine/spec.hpp"

namespace Tolvarine::detail {

// Readers of lists: an absent key gives an empty list; anything but a sequence fails with name + " must be a
// sequence"; an element that does not convert fails with yaml-cpp's conversion error.

std::vector<double> yaml_double_vector(const YAML::Node& node, const std::string& name);
std::vector<int> yaml_int_vector(const YAML::Node& node, const std::string& name);
std::vector<std::string> yaml_string_vector(const YAML::Node& node, const std::string& name);
/// Rows are read as name + " row"; rows may differ in length.
std::vector<std::vector<double>> yaml_double_matrix(const YAML::Node& node, const std::string& name);

/// A basic function by normalised name or by numeric id; throws std::invalid_argument.
BasicFunctionId yaml_basic_function_id(const YAML::Node& node);

// Writers: reals as "%.17g" (every finite double reads back exactly) or ".nan", ".inf", "-.inf".

/// The text of a real as written in files.
std::string real_text(double value);
YAML::Node yaml_real(double value);
/// Flow sequence of reals.
YAML::Node yaml_real_sequence(const std::vector<double>& values);
/// Flow sequence of integers.
YAML::Node yaml_int_sequence(const std::vector<int>& values);
/// Flow sequence of texts.
YAML::Node yaml_string_sequence(const std::vector<std::string>& values);
/// Block sequence of flow rows; an empty matrix is written as [].
YAML::Node yaml_real_matrix(const std::vector<std::vector<double>>& rows);

/// Parses a whole file; throws the yaml-cpp exceptions, YAML::BadFile also for a directory.
YAML::Node load_yaml_file(const std::string& path);

/// Writes a finished document text, replacing the file; every file the library writes goes through here. Throws
/// std::runtime_error "failed to open YAML output file: " + path, or "failed to write YAML output file: " + path.
void write_text_file(const std::string& path, const std::string& text);
/// Writes the emitted document and a line feed; throws like write_text_file.
void write_yaml_file(const std::string& path, const YAML::Node& node);

// Function specification documents.

/// Reads the value under function_spec if present, else the node itself, plus the runtime overrides.
FunctionSpec function_spec_from_yaml(const YAML::Node& node);
class DocumentSink;
/// Writes the specification map in the written key order; throws std::invalid_argument, std::logic_error.
void write_function_spec(DocumentSink& sink, const FunctionSpec& spec);
/// Writes the entries of a function specification document (format, format_version, function_spec) into the
/// open map; throws like write_function_spec.
void write_function_document_entries(DocumentSink& sink, const FunctionSpec& spec);
/// The specification map in the written key order; throws std::invalid_argument, std::logic_error.
YAML::Node function_spec_to_yaml(const FunctionSpec& spec);
ComponentSpec component_spec_from_yaml(const YAML::Node& node);
CoordinateTransformSpec coordinate_transform_spec_from_yaml(const YAML::Node& node);
ValueTransformSpec value_transform_spec_from_yaml(const YAML::Node& node);
/// An absent or null node gives the default composition.
CompositionSpec composition_spec_from_yaml(const YAML::Node& node);

}  // namespace Tolvarine::detail
