#include "bindings.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine::python {

namespace {

// Every specification class: one constructor without arguments, the library value destroyed without the GIL.
template <class Spec, class... Holder>
py::class_<Spec, Holder...> spec_class(py::module_& m, const char* name) {
    py::class_<Spec, Holder...> cls(m, name, py::release_gil_before_calling_cpp_dtor());
    cls.def(py::init<>());
    return cls;
}

}  // namespace

void bind_spec_enums(py::module_& m) {
    py::enum_<CoordinateTransformKind>(m, "CoordinateTransformKind", py::release_gil_before_calling_cpp_dtor())
        .value("None", CoordinateTransformKind::None)
        .value("Rotation", CoordinateTransformKind::Rotation)
        .value("Affine", CoordinateTransformKind::Affine)
        .value("SubspaceRotation", CoordinateTransformKind::SubspaceRotation)
        .export_values();

    py::enum_<ValueTransformKind>(m, "ValueTransformKind", py::release_gil_before_calling_cpp_dtor())
        .value("None", ValueTransformKind::None)
        .value("Power", ValueTransformKind::Power)
        .value("Oscillatory", ValueTransformKind::Oscillatory)
        .value("CosineZero", ValueTransformKind::CosineZero)
        .value("Huber", ValueTransformKind::Huber)
        .value("Log", ValueTransformKind::Log)
        .value("SoftplusThreshold", ValueTransformKind::SoftplusThreshold)
        .value("DeadZone", ValueTransformKind::DeadZone)
        .value("Saturating", ValueTransformKind::Saturating)
        .value("PiecewisePower", ValueTransformKind::PiecewisePower)
        .value("NoisySmooth", ValueTransformKind::NoisySmooth)
        .export_values();

    py::enum_<CompositionKind>(m, "CompositionKind", py::release_gil_before_calling_cpp_dtor())
        .value("None", CompositionKind::None)
        .value("CpmWeightedSum", CompositionKind::CpmWeightedSum)
        .value("CpmPowerMean", CompositionKind::CpmPowerMean)
        .value("CpmLevelWell", CompositionKind::CpmLevelWell)
        .value("CpmMax", CompositionKind::CpmMax)
        .value("CpmSmoothMax", CompositionKind::CpmSmoothMax)
        .value("CpmConstraintPenalty", CompositionKind::CpmConstraintPenalty)
        .value("CpmLexicographic", CompositionKind::CpmLexicographic)
        .value("CpmProduct", CompositionKind::CpmProduct)
        .value("CpmMaxPlusMean", CompositionKind::CpmMaxPlusMean)
        .value("CpmCvar", CompositionKind::CpmCvar)
        .value("DpmSoftmax", CompositionKind::DpmSoftmax)
        .value("DpmBgSoftmax", CompositionKind::DpmBgSoftmax)
        .export_values();
}

void bind_spec_model(py::module_& m) {
    spec_class<DomainSpec>(m, "DomainSpec")
        .def_readwrite("dimension", &DomainSpec::dimension)
        .def_readwrite("lower_bound", &DomainSpec::lower_bound)
        .def_readwrite("upper_bound", &DomainSpec::upper_bound);

    spec_class<CoordinateTransformSpec>(m, "CoordinateTransformSpec")
        .def_readwrite("kind", &CoordinateTransformSpec::kind)
        .def_readwrite("input_dimension", &CoordinateTransformSpec::input_dimension)
        .def_readwrite("output_dimension", &CoordinateTransformSpec::output_dimension)
        .def_readwrite("assigned_xopt", &CoordinateTransformSpec::assigned_xopt)
        .def_readwrite("selected_indices", &CoordinateTransformSpec::selected_indices)
        .def_readwrite("parameters", &CoordinateTransformSpec::parameters)
        .def_readwrite("matrix", &CoordinateTransformSpec::matrix)
        .def_readwrite("seed", &CoordinateTransformSpec::seed);

    spec_class<ValueTransformSpec>(m, "ValueTransformSpec")
        .def_readwrite("kind", &ValueTransformSpec::kind)
        .def_readwrite("parameters", &ValueTransformSpec::parameters);

    // Created before ComponentSpec, whose composed_function refers to it; the shared holder lets Python and
    // components co-own a nested specification.
    auto function_spec = spec_class<FunctionSpec, std::shared_ptr<FunctionSpec>>(m, "FunctionSpec");

    spec_class<ComponentSpec>(m, "ComponentSpec")
        .def_readwrite("base_function", &ComponentSpec::base_function)
        .def_readwrite("composed_function", &ComponentSpec::composed_function)
        .def_readwrite("coordinate_transform", &ComponentSpec::coordinate_transform)
        .def_readwrite("value_transform", &ComponentSpec::value_transform)
        .def_readwrite("scale_factor", &ComponentSpec::scale_factor)
        .def_readwrite("seed", &ComponentSpec::seed);

    spec_class<CompositionSpec>(m, "CompositionSpec")
        .def_readwrite("kind", &CompositionSpec::kind)
        .def_readwrite("parameters", &CompositionSpec::parameters)
        .def_readwrite("biases", &CompositionSpec::biases)
        .def_readwrite("centers", &CompositionSpec::centers);

    function_spec.def_readwrite("dimension", &FunctionSpec::dimension)
        .def_readwrite("domain", &FunctionSpec::domain)
        // Copies: an item referring into the stored list would dangle once the list is replaced.
        .def_property(
            "components", [](const FunctionSpec& spec) { return spec.components; },
            [](FunctionSpec& spec, std::vector<ComponentSpec> components) { spec.components = std::move(components); })
        .def_readwrite("composition", &FunctionSpec::composition)
        .def_readwrite("assigned_xopt", &FunctionSpec::assigned_xopt)
        .def_readwrite("assigned_fopt", &FunctionSpec::assigned_fopt)
        .def_readwrite("scale_factor", &FunctionSpec::scale_factor)
        .def_readwrite("seed", &FunctionSpec::seed)
        .def_readwrite("label", &FunctionSpec::label)
        .def_readwrite("metadata", &FunctionSpec::metadata);
}

void bind_spec_loader(py::module_& m) {
    m.def("load_function_spec", &load_function_spec, py::arg("path"));
}

}  // namespace Tolvarine::python
