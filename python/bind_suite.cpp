#include "bindings.hpp"

namespace Tolvarine::python {

void bind_suite_model(py::module_&) {}
void bind_benchmark_suite(py::module_&) {}
void bind_suite_factories(py::module_&) {}

}  // namespace Tolvarine::python
