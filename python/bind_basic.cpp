/*
 * Exposes the plain basic functions, their ids and the box type to Python. An id, a name or a
 * number all end in the same BasicF constructor, and unpickling goes through it too. Calls on
 * points or batches go through PointsArgument, while evaluate takes a single vector. Bounds leave
 * as a Domain or as a pair of arrays, both copies, so writing to them leaves the function as it
 * was.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "evaluation.hpp"
#include "pickling.hpp"
#include "single_point_call.hpp"
#include "tolvarine/basic.hpp"

namespace Tolvarine::python {

namespace {

// adjacent_find with not_equal_to stops at the first neighbouring pair that differs, so reaching
// the end means one value throughout: {2, 2, 3} stops at the second 2. Empty and one-element
// vectors have no pairs and count as equal; two NaNs compare as different, so they do not.
bool all_equal(const std::vector<double>& values) {
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// A box with the same bounds on every coordinate reads as the constructor call that makes it.
py::str domain_repr(const Domain& domain) {
    const auto& lower = domain.lower;
    const auto& upper = domain.upper;
    // Emptiness must be ruled out before lower[0] is read, since all_equal is true for an empty
    // vector. Bounds {-5, -5} and {5, 5} give Domain(dimension=2, lower_bound=-5.0,
    // upper_bound=5.0); {-5, 0} and {5, 5} fall through to the two lists, as does a box of
    // dimension 0.
    if (lower.size() == upper.size() && !lower.empty() && all_equal(lower) && all_equal(upper))
        return py::str("Domain(dimension={}, lower_bound={!r}, upper_bound={!r})")
            .format(lower.size(), lower[0], upper[0]);
    return py::str("Domain(lower={!r}, upper={!r})").format(lower, upper);
}

BasicF basic_function_by_name(const std::string& name, int dimension) {
    return BasicF(parse_basic_function_id(name), dimension);
}

// The cast checks nothing, so a number outside the enum reaches the BasicF constructor as it is.
// Unpickling uses this function as well.
BasicF basic_function_by_number(int id, int dimension) {
    return BasicF(static_cast<BasicFunctionId>(id), dimension);
}

}  // namespace

// Given no base object, py::array_t copies the data it is pointed at. That lets a caller pass a
// temporary, as the bounds property of BasicF does with f.default_domain().
Bounds bounds_of(const Domain& domain) {
    return {py::array_t<double>(static_cast<py::ssize_t>(domain.lower.size()), domain.lower.data()),
            py::array_t<double>(static_cast<py::ssize_t>(domain.upper.size()), domain.upper.data())};
}

void bind_basic_function_id(py::module_& m) {
    py::enum_<BasicFunctionId> ids(m, "BasicFunctionId",
                                   "Id of a basic test function, numbered from Sphere = 1 in the order of "
                                   "list_basic_functions(); members are also module attributes (tolvarine.Rastrigin).",
                                   py::release_gil_before_calling_cpp_dtor());
    for (const BasicFunctionId id : list_basic_functions()) ids.value(to_string(id).c_str(), id);
    ids.export_values();
}

void bind_basic(py::module_& m) {
    // Static because def_evaluation gets a bare character pointer into this text, which must stay
    // valid after bind_basic returns.
    static const std::string call_doc = std::string(
                                            "Values of the basic function's plain formula at one point or a batch.\n"
                                            "\n"
                                            "Args:\n"
                                            "    points: one point of d = dimension numbers, or m points.\n") +
                                        evaluation_doc_tail;
    py::class_<BasicF> basic(m, "BasicF", py::release_gil_before_calling_cpp_dtor(), R"doc(
One of the basic test functions at one dimension, evaluated on its own default box.

BasicF(id, dimension): id is a BasicFunctionId, a name in any spelling the YAML files accept ("rastrigin",
"Bueche-Rastrigin", "STYBLINSKI_TANG") or the id number, from 1 (Sphere) in the order of list_basic_functions();
dimension is a positive int. Raises ValueError "dimension must be positive", "unknown basic function id" or
"unknown basic function name: <name>".

Optimum: x_opt, f_opt; box: bounds or default_domain. Pickles as its id and dimension.)doc");
    // pybind11 tries overloads in the order they are registered. The id overload stands first, so
    // an enum member matches its own type before the int overload, which could take it through its
    // integer conversion, gets a turn.
    basic
        .def(py::init<BasicFunctionId, int>(), py::arg("id"), py::arg("dimension"),
             "The function of a BasicFunctionId at a positive dimension.")
        .def(py::init(&basic_function_by_name), py::arg("id"), py::arg("dimension"),
             "The function of a name in any spelling (case, '-', '_' and spaces are ignored).")
        .def(py::init(&basic_function_by_number), py::arg("id"), py::arg("dimension"),
             "The function of an id number, from 1 (Sphere) in the order of list_basic_functions().");
    def_evaluation(
        basic, "__call__",
        [](const BasicF& f, py::handle points, py::object out, int threads) {
            return PointsArgument(points, std::move(out), threads).evaluate(f);
        },
        call_doc.c_str());
    add_single_point_call<&single_point_detail::value_at_only_argument<BasicF>>(basic);
    basic
        .def(
            "evaluate", [](const BasicF& f, const std::vector<double>& point) { return f.evaluate(point); },
            py::arg("point"),
            "The plain formula at one point, a sequence of dimension floats; raises ValueError \"<name> candidate "
            "dimension mismatch\" for another length. f(point) is the faster path for arrays.")
        .def_readonly("name", &BasicF::name, "Display name, for example 'Rastrigin'.")
        .def_readonly("dimension", &BasicF::dimension, "Number of coordinates of a point.")
        .def_readonly("x_opt", &BasicF::x_opt, "The optimum point: a list of dimension floats in the default box.")
        .def_readonly("f_opt", &BasicF::f_opt, "The optimum value, float: the value at x_opt.")
        .def_readonly("properties", &BasicF::properties, "Short description of the function's landscape.")
        .def("__repr__",
             [](const BasicF& f) {
                 return py::str("BasicF({!r}, dimension={}, f_opt={!r})").format(f.name, f.dimension, f.f_opt);
             })
        .def(py::pickle([](const BasicF& f) { return py::make_tuple(static_cast<int>(f.id()), f.dimension); },
                        [](const py::tuple& state) {
                            // The size is checked before state[0] and state[1] are read. Only the
                            // id and the dimension are stored; x_opt, f_opt and the rest come from
                            // the constructor again.
                            require_state_size(state, 2, "BasicF");
                            return basic_function_by_number(state[0].cast<int>(), state[1].cast<int>());
                        }));

    // lower and upper become new Python lists on reading, so domain.lower[0] = 1 changes only the
    // copy; a whole list has to be assigned. They are set one at a time with no length check, so
    // the two may differ in length between assignments, which is when dimension raises.
    py::class_<Domain>(m, "Domain", py::release_gil_before_calling_cpp_dtor(), R"doc(
A box: per-coordinate lower and upper bounds, lists of float of equal length.

Domain(dimension=0, lower_bound=-100.0, upper_bound=100.0) puts the same bounds on every coordinate; raises
ValueError "domain dimension must be nonnegative" or "domain lower bound must not exceed upper bound".)doc")
        .def(py::init<int, double, double>(), py::arg("dimension") = 0, py::arg("lower_bound") = -100.0,
             py::arg("upper_bound") = 100.0, "The box [lower_bound, upper_bound]^dimension.")
        .def_readwrite("lower", &Domain::lower, "Lower bound of each coordinate, list of float.")
        .def_readwrite("upper", &Domain::upper, "Upper bound of each coordinate, list of float.")
        .def_property_readonly("dimension", &Domain::dimension,
                               "Number of coordinates; raises ValueError \"domain bound size mismatch\" when lower "
                               "and upper differ in length.")
        .def_property_readonly("bounds", &bounds_of, "(lower, upper) as two new float64 arrays.")
        .def("__repr__", &domain_repr)
        .def(pickle_fields<Domain>("Domain", &Domain::lower, &Domain::upper));

    // Added once Domain is bound, so that signatures name the Python type.
    basic
        .def_property_readonly("default_domain", &BasicF::default_domain,
                               "The function's own default box as a new Domain (composed functions use "
                               "[-100, 100]^dimension instead).")
        .def_property_readonly(
            "bounds", [](const BasicF& f) { return bounds_of(f.default_domain()); },
            "(lower, upper): the default box as two new float64 arrays of shape (dimension,).");
}

}  // namespace Tolvarine::python
