#include "bindings.hpp"

namespace Tolvarine::python {

void bind_basic_function_id(py::module_&) {}
void bind_basic(py::module_&) {}

}  // namespace Tolvarine::python
