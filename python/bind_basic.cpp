#include <string>
#include <utility>

#include "bindings.hpp"
#include "evaluation.hpp"
#include "tolvarine/basic.hpp"

namespace Tolvarine::python {

void bind_basic_function_id(py::module_& m) {
    py::enum_<BasicFunctionId> ids(m, "BasicFunctionId", py::release_gil_before_calling_cpp_dtor());
    for (const BasicFunctionId id : list_basic_functions()) ids.value(to_string(id).c_str(), id);
    ids.export_values();
}

void bind_basic(py::module_& m) {
    static const std::string call_doc = std::string(
                                            "Values of the basic function's plain formula at one point or a batch.\n"
                                            "\n"
                                            "Args:\n"
                                            "    points: one point of d = dimension numbers, or m points.\n") +
                                        evaluation_doc_tail;
    py::class_<BasicF> basic(m, "BasicF", py::release_gil_before_calling_cpp_dtor());
    basic.def(py::init<BasicFunctionId, int>(), py::arg("id"), py::arg("dimension"));
    def_evaluation(
        basic, "__call__",
        [](const BasicF& f, py::handle points, py::object out, int threads) {
            return PointsArgument(points, std::move(out), threads).evaluate(f);
        },
        call_doc.c_str());
    basic
        .def(
            "evaluate", [](const BasicF& f, const std::vector<double>& point) { return f.evaluate(point); },
            py::arg("point"))
        .def_readonly("name", &BasicF::name)
        .def_readonly("dimension", &BasicF::dimension)
        .def_property_readonly("default_domain", &BasicF::default_domain)
        .def_readonly("x_opt", &BasicF::x_opt)
        .def_readonly("f_opt", &BasicF::f_opt)
        .def_readonly("properties", &BasicF::properties);

    py::class_<Domain>(m, "Domain", py::release_gil_before_calling_cpp_dtor())
        .def(py::init<int, double, double>(), py::arg("dimension") = 0, py::arg("lower_bound") = -100.0,
             py::arg("upper_bound") = 100.0)
        .def_readwrite("lower", &Domain::lower)
        .def_readwrite("upper", &Domain::upper)
        .def_property_readonly("dimension", &Domain::dimension);
}

}  // namespace Tolvarine::python
