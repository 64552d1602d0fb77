#include "bindings.hpp"

namespace Tolvarine::python {

void bind_collections(py::module_&) {}

}  // namespace Tolvarine::python
