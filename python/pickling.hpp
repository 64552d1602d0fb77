#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "bindings.hpp"

namespace Tolvarine::python {

/// Pickling of a plain aggregate as the tuple of the given public fields, restored into a default-constructed
/// value; also gives copy.copy and copy.deepcopy.
template <class T, class... Member>
auto pickle_fields(const char* class_name, Member T::*... fields) {
    return py::pickle([fields...](const T& value) { return py::make_tuple(value.*fields...); },
                      [class_name, fields...](const py::tuple& state) {
                          if (state.size() != sizeof...(fields))
                              throw std::invalid_argument(std::string("invalid pickled state of ") + class_name);
                          T value{};
                          std::size_t position = 0;
                          ((value.*fields = state[position++].template cast<Member>()), ...);
                          return value;
                      });
}

}  // namespace Tolvarine::python
