/*
 * Converts between YAML nodes and plain C++ values. The list readers share one template that
 * checks the node's shape and charges the thread's read budget before converting elements; the
 * matrix reader runs it once per row. In the other direction, reals pass through real_text to
 * become scalars, which are gathered into flow sequences so that a list or matrix row stays on one
 * line.
 */
#include "files/yaml_io.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "files/document_sink.hpp"

namespace Tolvarine::detail {

namespace {

template <class T>
std::vector<T> yaml_vector(const YAML::Node& node, const std::string& name) {
    std::vector<T> values;
    // Only a missing node counts as empty; a key written with a null value is defined and fails
    // the sequence check.
    if (!node.IsDefined()) {
        return values;
    }
    if (!node.IsSequence()) {
        throw_invalid_argument(name + " must be a sequence");
    }
    // The extra 1 pays for the list itself, so three elements cost 4 and empty lists are not free.
    // Charging before the reserve lets an exhausted budget stop the read before memory is taken.
    charge_yaml_read(node.size() + 1);
    values.reserve(node.size());
    for (const YAML::Node& element : node) {
        values.push_back(element.as<T>());
    }
    return values;
}

YAML::Node flow_sequence() {
    YAML::Node sequence(YAML::NodeType::Sequence);
    sequence.SetStyle(YAML::EmitterStyle::Flow);
    return sequence;
}

}  // namespace

std::vector<double> yaml_double_vector(const YAML::Node& node, const std::string& name) {
    return yaml_vector<double>(node, name);
}

std::vector<int> yaml_int_vector(const YAML::Node& node, const std::string& name) {
    return yaml_vector<int>(node, name);
}

std::vector<std::string> yaml_string_vector(const YAML::Node& node, const std::string& name) {
    return yaml_vector<std::string>(node, name);
}

std::vector<std::vector<double>> yaml_double_matrix(const YAML::Node& node, const std::string& name) {
    std::vector<std::vector<double>> rows;
    if (!node.IsDefined()) {
        return rows;
    }
    if (!node.IsSequence()) {
        throw_invalid_argument(name + " must be a sequence");
    }
    // Pays for the outer list only, as each row charges itself: two rows of three cost 1 + 2 * 4 =
    // 9.
    charge_yaml_read(1);
    const std::string row_name = name + " row";
    rows.reserve(node.size());
    for (const YAML::Node& row : node) {
        rows.push_back(yaml_double_vector(row, row_name));
    }
    return rows;
}

BasicFunctionId yaml_basic_function_id(const YAML::Node& node) {
    require(node.IsDefined(), "base_function is required");
    require(node.IsScalar(), "base_function must be a string or integer");
    const std::string& text = node.Scalar();
    // Names are tried before numbers, so a text that matches a name is never read as an id.
    if (const auto id = find_basic_function_id(text)) {
        return *id;
    }
    int number = 0;
    // The value is checked before the cast, so an integer that is no known id ends in the error
    // below.
    if (YAML::convert<int>::decode(node, number) && is_basic_function_value(number)) {
        return static_cast<BasicFunctionId>(number);
    }
    throw_invalid_argument("unknown base_function: " + text);
}

std::string real_text(double value) {
    // NaN and infinities are handled first because to_chars would write them without the leading
    // dot YAML uses. The sign of a NaN is dropped.
    if (std::isnan(value)) {
        return ".nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-.inf" : ".inf";
    }
    // to_chars gives the "%.17g" text without depending on the C locale.
    char buffer[32];
    // Seventeen digits can show more than was typed: 0.1 becomes 0.10000000000000001. The longest
    // result has 24 characters, so the buffer suffices; to_chars adds no terminator, hence the
    // string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

YAML::Node yaml_real(double value) {
    // Stored as text, so the digits chosen by real_text are kept.
    return YAML::Node(real_text(value));
}

YAML::Node yaml_real_sequence(const std::vector<double>& values) {
    YAML::Node sequence = flow_sequence();
    for (double value : values) {
        sequence.push_back(yaml_real(value));
    }
    return sequence;
}

YAML::Node yaml_int_sequence(const std::vector<int>& values) {
    YAML::Node sequence = flow_sequence();
    for (int value : values) {
        sequence.push_back(value);
    }
    return sequence;
}

YAML::Node yaml_string_sequence(const std::vector<std::string>& values) {
    YAML::Node sequence = flow_sequence();
    for (const std::string& value : values) {
        sequence.push_back(value);
    }
    return sequence;
}

YAML::Node yaml_real_matrix(const std::vector<std::vector<double>>& rows) {
    // An empty block sequence would be emitted as "[]" on a line of its own.
    YAML::Node matrix = rows.empty() ? flow_sequence() : YAML::Node(YAML::NodeType::Sequence);
    for (const std::vector<double>& row : rows) {
        matrix.push_back(yaml_real_sequence(row));
    }
    return matrix;
}

}  // namespace Tolvarine::detail
