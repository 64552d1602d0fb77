/*
 * Translates between the text of a kind and its enumeration value, and builds the labels of
 * function classes. Parsing searches the aliases in the family's rows, writing takes the name from
 * the row found by kind_row, and the canonical functions chain the two, so an accepted alias comes
 * back as the one name of its row.
 */
#include <span>
#include <stdexcept>
#include <string_view>

#include "compositions/composition_kinds.hpp"
#include "spec/spec_detail.hpp"
#include "tolvarine/function_spec.hpp"
#include "transforms/coordinate_kinds.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine::detail {

namespace {

template <class Row>
auto parse_kind(std::span<const Row> rows, const std::string& text, const char* error_prefix) {
    // Only the text is normalised here, so the aliases in the rows must already be in normalised
    // form to match.
    const std::string key = normalize_spec_name(text);
    for (const Row& row : rows) {
        for (std::string_view alias : row.aliases) {
            if (alias == key) {
                return row.kind;
            }
        }
    }
    // The message quotes the text as given, not the normalised key.
    throw std::invalid_argument(error_prefix + text);
}

}  // namespace

CoordinateTransformKind parse_coordinate_transform_kind(const std::string& text) {
    return parse_kind(coordinate_transform_rows(), text, "unknown coordinate transform kind: ");
}

ValueTransformKind parse_value_transform_kind(const std::string& text) {
    return parse_kind(value_transform_rows(), text, "unknown value transform kind: ");
}

CompositionKind parse_composition_kind(const std::string& text) {
    return parse_kind(composition_rows(), text, "unknown composition kind: ");
}

std::string to_spec_name(CoordinateTransformKind kind) {
    return std::string(kind_row(kind).name);
}

std::string to_spec_name(ValueTransformKind kind) {
    return std::string(kind_row(kind).name);
}

std::string to_spec_name(CompositionKind kind) {
    return std::string(kind_row(kind).name);
}

std::string canonical_coordinate_transform_kind(const std::string& text) {
    return to_spec_name(parse_coordinate_transform_kind(text));
}

std::string canonical_value_transform_kind(const std::string& text) {
    return to_spec_name(parse_value_transform_kind(text));
}

std::string canonical_composition_kind(const std::string& text) {
    return to_spec_name(parse_composition_kind(text));
}

CompositionMode composition_mode(CompositionKind kind) {
    return kind_row(kind).mode;
}

// Keeps order and duplicates; an empty list gives an empty string, and a single id has no
// separator.
std::string join_base_ids(const std::vector<BasicFunctionId>& ids) {
    std::string joined;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            joined += '+';
        }
        joined += to_string(ids[i]);
    }
    return joined;
}

}  // namespace Tolvarine::detail

namespace Tolvarine {

// The base ids stay in their stored order, so the same ids in a different order give a different
// label.
std::string class_label(const FunctionClass& function_class) {
    return "C=" + to_string(function_class.composition_class) +
           ";P=" + to_string(function_class.value_transform_class) +
           ";T=" + to_string(function_class.coordinate_transform_class) +
           ";G=" + detail::join_base_ids(function_class.base_ids);
}

}  // namespace Tolvarine
