#include "bindings.hpp"
#include "tolvarine/collections.hpp"

namespace Tolvarine::python {

// Each call sets the suite-directory default first, so a directory placed beside the module after import is found.
void bind_collections(py::module_& m) {
    m.def("list_suite_collections", [] {
        ensure_default_suite_dir();
        return list_suite_collections();
    });
    m.def(
        "suite_collection",
        [](int year, int version) {
            ensure_default_suite_dir();
            return suite_collection(year, version);
        },
        py::arg("year"), py::arg("version"));
    m.def(
        "suite_collection_spec",
        [](int year, int version) {
            ensure_default_suite_dir();
            return suite_collection_spec(year, version);
        },
        py::arg("year"), py::arg("version"));
    m.def(
        "suite_collection_number_of_functions",
        [](int year, int version) {
            ensure_default_suite_dir();
            return suite_collection_number_of_functions(year, version);
        },
        py::arg("year"), py::arg("version"));
    m.def(
        "suite_collection_benchmark_suite",
        [](int year, int version, int dimension) {
            ensure_default_suite_dir();
            return suite_collection_benchmark_suite(year, version, dimension);
        },
        py::arg("year"), py::arg("version"), py::arg("dimension"));
}

}  // namespace Tolvarine::python
