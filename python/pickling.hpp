#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "bindings.hpp"
#include "files/yaml_io.hpp"
#include "tolvarine/suite.hpp"

namespace Tolvarine::python {

/// Throws ValueError "invalid pickled state of <class_name>" unless the state is a tuple of `size` entries.
inline void require_state_size(const py::tuple& state, std::size_t size, const char* class_name) {
    if (state.size() != size) throw std::invalid_argument(std::string("invalid pickled state of ") + class_name);
}

// A pickled state gets the checks a file gets: the texts the library keeps and hands out must be UTF-8.
template <class T>
void check_restored(const T&) {}
inline void check_restored(const FunctionSpec& spec) {
    detail::require_utf8(spec.label, "label");
    for (const std::string& entry : spec.metadata) detail::require_utf8(entry, "metadata");
}
inline void check_restored(const SuiteSpec& spec) {
    detail::require_utf8(spec.supported_dimensions, "supported_dimensions");
    detail::require_utf8(spec.suite_label, "suite_label");
}

/// Pickling of a plain aggregate as the tuple of the given public fields, restored into a default-constructed
/// value; also gives copy.copy and copy.deepcopy.
template <class T, class... Member>
auto pickle_fields(const char* class_name, Member T::*... fields) {
    return py::pickle([fields...](const T& value) { return py::make_tuple(value.*fields...); },
                      [class_name, fields...](const py::tuple& state) {
                          require_state_size(state, sizeof...(fields), class_name);
                          T value{};
                          std::size_t position = 0;
                          ((value.*fields = state[position++].template cast<Member>()), ...);
                          check_restored(value);
                          return value;
                      });
}

}  // namespace Tolvarine::python
