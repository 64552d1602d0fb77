#include "bindings.hpp"

namespace Tolvarine::python {

void bind_spec_enums(py::module_&) {}
void bind_spec_model(py::module_&) {}
void bind_spec_loader(py::module_&) {}

}  // namespace Tolvarine::python
