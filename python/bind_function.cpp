#include "bindings.hpp"

namespace Tolvarine::python {

void bind_benchmark_function(py::module_&) {}
void bind_function_factories(py::module_&) {}

}  // namespace Tolvarine::python
