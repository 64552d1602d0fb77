#include "bindings.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine::python {

void bind_benchmark_function(py::module_& m) {
    using Points = std::vector<std::vector<double>>;
    const auto evaluate = [](const BenchmarkFunction& function, const Points& points) { return function(points); };

    py::class_<BenchmarkFunction, std::shared_ptr<BenchmarkFunction>>(m, "BenchmarkFunction",
                                                                      py::release_gil_before_calling_cpp_dtor())
        .def(py::init<FunctionSpec>(), py::arg("spec"))
        .def("__call__", evaluate, py::arg("points"))
        .def("evaluate", evaluate, py::arg("points"))
        // Copies: what a caller changes on them must not change what the function computes or exports.
        .def_property_readonly("domain", [](const BenchmarkFunction& function) { return function.domain(); })
        .def_property_readonly("dimension", &BenchmarkFunction::dimension)
        .def_property_readonly("scale_factor", &BenchmarkFunction::scale_factor)
        .def("get_fopt", &BenchmarkFunction::get_fopt)
        .def("get_xopt", &BenchmarkFunction::get_xopt)
        .def_property_readonly("component_types", &BenchmarkFunction::component_types)
        .def_property_readonly("label", &BenchmarkFunction::label)
        .def_property_readonly("spec",
                               [](const BenchmarkFunction& function) {
                                   return std::make_shared<FunctionSpec>(detail::deep_copy(function.spec()));
                               })
        .def(
            "export_spec",
            [](const BenchmarkFunction& function, const std::string& path) { function.export_spec(path); },
            py::arg("path"));
}

void bind_function_factories(py::module_& m) {
    m.def(
        "make_benchmark_function", [](const FunctionSpec& spec) { return BenchmarkFunction(spec); }, py::arg("spec"));
    m.def(
        "make_benchmark_function", [](const std::string& path) { return make_benchmark_function(path); },
        py::arg("path"));
}

}  // namespace Tolvarine::python
