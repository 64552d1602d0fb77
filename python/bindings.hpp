#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <utility>

#include "batch_caster.hpp"
#include "tolvarine/core.hpp"

namespace py = pybind11;

namespace Tolvarine::python {

/// Sets TOLVARINE_SUITE_DIR to the "suites" folder beside the module file when it is unset; never fails.
void ensure_default_suite_dir(py::handle module) noexcept;
/// The same, for the module found in sys.modules; run before every collection call.
void ensure_default_suite_dir() noexcept;

/// (lower, upper) of a box as two new float64 arrays.
using Bounds = std::pair<py::array_t<double>, py::array_t<double>>;
Bounds bounds_of(const Domain& domain);

// One group each, called by module.cpp in registration order.
void bind_basic_function_id(py::module_& m);
void bind_spec_enums(py::module_& m);
void bind_basic(py::module_& m);
void bind_spec_model(py::module_& m);
void bind_suite_model(py::module_& m);
void bind_benchmark_function(py::module_& m);
void bind_benchmark_suite(py::module_& m);
void bind_function_factories(py::module_& m);
void bind_suite_factories(py::module_& m);
void bind_spec_loader(py::module_& m);
void bind_collections(py::module_& m);
void bind_suite_report(py::module_& m);
void bind_tracked_problem(py::module_& m);

}  // namespace Tolvarine::python
