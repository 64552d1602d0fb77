#include <string>
#include <utility>

#include "bindings.hpp"
#include "evaluation.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine::python {

void bind_benchmark_function(py::module_& m) {
    static const std::string evaluate_doc =
        std::string(
            "Function values at one point or a batch: a point with a NaN coordinate, or where a component or the\n"
            "composition fails, gives 1e300; every value lies in [-1e300, 1e300].\n"
            "\n"
            "Args:\n"
            "    points: one point of d = dimension numbers, or m points.\n") +
        evaluation_doc_tail;
    const auto evaluate = [](const BenchmarkFunction& function, py::handle points, py::object out, int threads) {
        return PointsArgument(points, std::move(out), threads).evaluate(function);
    };

    // Shared holder: the resolved specification handed out by `spec` keeps its function alive on its own.
    py::class_<BenchmarkFunction, std::shared_ptr<BenchmarkFunction>> function(
        m, "BenchmarkFunction", py::release_gil_before_calling_cpp_dtor());
    function.def(py::init<FunctionSpec>(), py::arg("spec"));
    def_evaluation(function, "__call__", evaluate, evaluate_doc.c_str());
    def_evaluation(function, "evaluate", evaluate, evaluate_doc.c_str());
    function.def_property_readonly("domain", &BenchmarkFunction::domain)
        .def_property_readonly("dimension", &BenchmarkFunction::dimension)
        .def_property_readonly("scale_factor", &BenchmarkFunction::scale_factor)
        .def("get_fopt", &BenchmarkFunction::get_fopt)
        .def("get_xopt", &BenchmarkFunction::get_xopt)
        .def_property_readonly("component_types", &BenchmarkFunction::component_types)
        .def_property_readonly("label", &BenchmarkFunction::label)
        // An aliasing pointer, so that the object can also be shared as a component's composed_function.
        .def_property_readonly("spec",
                               [](const std::shared_ptr<BenchmarkFunction>& function) {
                                   return std::shared_ptr<FunctionSpec>(function,
                                                                        const_cast<FunctionSpec*>(&function->spec()));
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
