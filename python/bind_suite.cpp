#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "tolvarine/collections.hpp"
#include "tolvarine/suite.hpp"

namespace Tolvarine::python {

namespace {

template <class Kind>
void bind_choice(py::module_& m, const char* name) {
    using Choice = WeightedChoice<Kind>;
    py::class_<Choice>(m, name, py::release_gil_before_calling_cpp_dtor())
        .def(py::init<>())
        .def_readwrite("kind", &Choice::kind)
        .def_readwrite("probability", &Choice::probability)
        .def_readwrite("parameters", &Choice::parameters);
}

// Read as copies: items referring into the stored list would dangle once the list is replaced.
template <class Item>
void def_copied_list(py::class_<SuiteSpec>& cls, const char* name, std::vector<Item> SuiteSpec::*member) {
    cls.def_property(
        name, [member](const SuiteSpec& spec) { return spec.*member; },
        [member](SuiteSpec& spec, std::vector<Item> items) { spec.*member = std::move(items); });
}

}  // namespace

void bind_suite_model(py::module_& m) {
    bind_choice<CoordinateTransformKind>(m, "CoordinateTransformChoice");
    bind_choice<ValueTransformKind>(m, "ValueTransformChoice");
    bind_choice<CompositionKind>(m, "CompositionChoice");

    py::class_<SuiteSpec> suite_spec(m, "SuiteSpec", py::release_gil_before_calling_cpp_dtor());
    suite_spec.def(py::init<>()).def_readwrite("supported_dimensions", &SuiteSpec::supported_dimensions);
    def_copied_list(suite_spec, "base_functions", &SuiteSpec::base_functions);
    def_copied_list(suite_spec, "composition_base_functions", &SuiteSpec::composition_base_functions);
    def_copied_list(suite_spec, "coordinate_transforms", &SuiteSpec::coordinate_transforms);
    def_copied_list(suite_spec, "value_transforms", &SuiteSpec::value_transforms);
    def_copied_list(suite_spec, "compositions", &SuiteSpec::compositions);
    suite_spec.def_readwrite("min_components", &SuiteSpec::min_components)
        .def_readwrite("max_components", &SuiteSpec::max_components)
        .def_readwrite("max_nested_composition_depth", &SuiteSpec::max_nested_composition_depth)
        .def_readwrite("nested_probability", &SuiteSpec::nested_probability)
        .def_readwrite("requested_number_of_functions", &SuiteSpec::requested_number_of_functions)
        .def_readwrite("master_seed", &SuiteSpec::master_seed)
        .def_readwrite("lower_bound", &SuiteSpec::lower_bound)
        .def_readwrite("upper_bound", &SuiteSpec::upper_bound)
        .def_readwrite("assigned_fopt", &SuiteSpec::assigned_fopt)
        .def_readwrite("xopt_domain_shrink_factor", &SuiteSpec::xopt_domain_shrink_factor)
        .def_readwrite("suite_label", &SuiteSpec::suite_label);

    py::class_<SuiteCollectionId>(m, "SuiteCollectionId", py::release_gil_before_calling_cpp_dtor())
        .def(py::init<>())
        .def_readwrite("year", &SuiteCollectionId::year)
        .def_readwrite("version", &SuiteCollectionId::version)
        .def_readwrite("name", &SuiteCollectionId::name);
}

void bind_benchmark_suite(py::module_& m) {
    using Points = std::vector<std::vector<double>>;
    const auto evaluate = [](const BenchmarkSuite& suite, int index, const Points& points) {
        return suite(index, points);
    };

    py::class_<BenchmarkSuite>(m, "BenchmarkSuite", py::release_gil_before_calling_cpp_dtor())
        .def(py::init<const SuiteSpec&, int>(), py::arg("spec"), py::arg("dimension"))
        .def(py::init<const std::string&, int>(), py::arg("yaml_path"), py::arg("dimension"))
        .def_property_readonly("size", &BenchmarkSuite::size)
        .def_property_readonly("theoretical_max_number_of_functions",
                               &BenchmarkSuite::theoretical_max_number_of_functions)
        .def_property_readonly("dimension", &BenchmarkSuite::dimension)
        .def("__len__", &BenchmarkSuite::size)
        .def(
            "function", [](const BenchmarkSuite& suite, int index) { return suite.function(index); }, py::arg("index"))
        .def("evaluate", evaluate, py::arg("index"), py::arg("points"))
        .def("__call__", evaluate, py::arg("index"), py::arg("points"))
        // A copy: changing it must not change the suite's functions or manifest.
        .def_property_readonly("spec", [](const BenchmarkSuite& suite) { return suite.spec(); })
        .def(
            "export_manifest",
            [](const BenchmarkSuite& suite, const std::string& path) { suite.export_manifest(path); }, py::arg("path"))
        .def(
            "export_spec", [](const BenchmarkSuite& suite, const std::string& path) { suite.export_spec(path); },
            py::arg("path"));

    py::class_<SuiteCollection>(m, "SuiteCollection", py::release_gil_before_calling_cpp_dtor())
        .def(py::init([](int year, int version) {
                 ensure_default_suite_dir();
                 return SuiteCollection(year, version);
             }),
             py::arg("year"), py::arg("version"))
        .def_property_readonly("year", &SuiteCollection::year)
        .def_property_readonly("version", &SuiteCollection::version)
        .def_property_readonly("name", &SuiteCollection::name)
        .def_property_readonly("number_of_functions", &SuiteCollection::number_of_functions)
        .def("spec", &SuiteCollection::spec)
        .def("benchmark_suite", &SuiteCollection::benchmark_suite, py::arg("dimension"));
}

void bind_suite_factories(py::module_& m) {
    m.def(
        "make_benchmark_suite",
        [](const SuiteSpec& spec, int dimension) { return make_benchmark_suite(spec, dimension); }, py::arg("spec"),
        py::arg("dimension"));
    m.def(
        "make_benchmark_suite",
        [](const std::string& path, int dimension) { return make_benchmark_suite(path, dimension); }, py::arg("path"),
        py::arg("dimension"));
    m.def("load_suite_spec", &load_suite_spec, py::arg("path"));
}

}  // namespace Tolvarine::python
