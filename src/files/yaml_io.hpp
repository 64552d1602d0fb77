#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "spec/spec_detail.hpp"
#include "tolvarine/function_spec.hpp"

namespace Tolvarine::detail {

/// The text with every byte that is not part of well-formed UTF-8 written as \xNN, so that messages can be shown.
std::string escape_invalid_utf8(const std::string& text);
/// Checks a text read from a file that the library keeps and hands out; throws std::invalid_argument
/// name + " must be UTF-8 text: " + the escaped text for bytes that are not UTF-8.
void require_utf8(const std::string& text, const std::string& name);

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

/// Aliases let a few bytes of YAML stand for a huge tree. While a budget is active on the calling thread, the
/// readers charge every value, component and list they read to it and fail once more was read than the document
/// could hold without aliases, plus `alias_allowance` values of honest sharing.
class YamlReadBudget {
public:
    static constexpr std::size_t alias_allowance = std::size_t{1} << 20;

    /// Activates a budget of `document_bytes` + alias_allowance values for the lifetime of the object.
    explicit YamlReadBudget(std::size_t document_bytes);
    ~YamlReadBudget();
    YamlReadBudget(const YamlReadBudget&) = delete;
    YamlReadBudget& operator=(const YamlReadBudget&) = delete;

private:
    std::size_t limit_;
    std::size_t remaining_;
    YamlReadBudget* previous_;
    friend void charge_yaml_read(std::size_t values);
};

/// What one component costs: no component map can be written in fewer bytes, so honest files stay within budget.
inline constexpr std::size_t yaml_component_charge = 64;

/// Charges `values` to the active budget, if any; throws std::invalid_argument once it is spent.
void charge_yaml_read(std::size_t values);

/// Makes the readers on the calling thread report unknown keys to `keys` for the lifetime of the object.
class UnknownKeyScope {
public:
    explicit UnknownKeyScope(UnknownKeys& keys);
    ~UnknownKeyScope();
    UnknownKeyScope(const UnknownKeyScope&) = delete;
    UnknownKeyScope& operator=(const UnknownKeyScope&) = delete;

private:
    UnknownKeys* previous_;
};

/// Reports every key of the map that is not in `known` to the active scope, if any; throws std::invalid_argument
/// in strict mode.
void check_known_keys(const YAML::Node& map, std::initializer_list<std::string_view> known);

/// Throws std::invalid_argument "file path must not contain NUL characters" for a path the system would cut short.
void require_valid_path(const std::string& path);

/// A parsed file and its size in bytes.
struct YamlFile {
    YAML::Node root;
    std::size_t bytes = 0;
};

/// Parses a whole file; throws std::invalid_argument for a path with NUL, the yaml-cpp exceptions, and
/// YAML::BadFile also for a directory, a FIFO or a device (only regular files are read).
YamlFile load_yaml_file(const std::string& path);

/// Writes `text` to a temporary file in the folder of `path`, then renames it into place, so that readers see
/// the old file or the whole new one and a failure leaves the old file untouched. A symbolic link is followed.
/// Throws std::invalid_argument for a path with NUL, std::runtime_error "failed to open YAML output file: " + path
/// (also for a path naming a directory, FIFO or device), or "failed to write YAML output file: " + path.
void write_text_file(const std::string& path, const std::string& text);

/// Writes the document and a line feed through write_text_file.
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
/// The document of a specification (format, format_version, function_spec), as a node; throws like
/// write_function_spec.
YAML::Node function_document(const FunctionSpec& spec);
/// The same document as the text of a file.
std::string function_document_text(const FunctionSpec& spec);
/// Reads a function specification file as written, reporting unknown keys; throws std::invalid_argument, library
/// errors prefixed "failed to load function spec: ".
FunctionSpec read_function_spec_file(const std::string& path, UnknownKeys& unknown_keys);
ComponentSpec component_spec_from_yaml(const YAML::Node& node);
CoordinateTransformSpec coordinate_transform_spec_from_yaml(const YAML::Node& node);
ValueTransformSpec value_transform_spec_from_yaml(const YAML::Node& node);
/// An absent or null node gives the default composition.
CompositionSpec composition_spec_from_yaml(const YAML::Node& node);

}  // namespace Tolvarine::detail
