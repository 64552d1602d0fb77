"""The optimum a function reports is its minimum, finite, and where every optimum field says it is."""

import pytest

from tolvarine import _tolvarine as t


def component(base=t.Sphere, xopt=(), value=None, scale=None):
    part = t.ComponentSpec()
    part.base_function = base
    part.coordinate_transform.assigned_xopt = list(xopt)
    if value is not None:
        part.value_transform.kind, part.value_transform.parameters = value[0], list(value[1:])
    if scale is not None:
        part.scale_factor = scale
    return part


def function_spec(*components, composition=t.CpmWeightedSum, xopt=(), centers=()):
    spec = t.FunctionSpec()
    spec.dimension = 2
    spec.components = list(components)
    spec.composition.kind = composition if len(components) > 1 else getattr(t.CompositionKind, "None")
    spec.composition.centers = [list(center) for center in centers]
    spec.assigned_xopt = list(xopt)
    return spec


@pytest.mark.parametrize(
    "spec, message",
    [
        (function_spec(component(value=(t.Power, 1.0, 1e300))), "power transform exponent must not exceed 16"),
        (function_spec(component(value=(t.PiecewisePower, 1.0, 1.0, 60.0))), "piecewise-power p2 must not exceed 16"),
        (function_spec(component(value=(t.PiecewisePower, 1.0, 17.0, 2.0))), "piecewise-power p1 must not exceed 16"),
        (function_spec(component(value=(t.DeadZone, 1.0, 100.0))), "dead-zone exponent must not exceed 16"),
        (function_spec(component(), component(), composition=t.CpmPowerMean), None),
    ],
    ids=["power", "pwp-p2", "pwp-p1", "dead-zone", "power-mean-default"],
)
def test_exponents_are_bounded_so_that_values_stay_finite(spec, message):
    if message is None:
        function = t.BenchmarkFunction(spec)
        assert function([function.x_opt])[0] == function.f_opt
        return
    with pytest.raises(ValueError, match=f"^{message}$"):
        t.BenchmarkFunction(spec)


@pytest.mark.parametrize(
    "composition, parameters, message",
    [
        (t.CpmPowerMean, [0.01], "power mean exponent must be in [0.0625, 16]"),
        (t.CpmPowerMean, [17.0], "power mean exponent must be in [0.0625, 16]"),
        (t.CpmConstraintPenalty, [10.0, 20.0], "constraint-penalty exponent must not exceed 16"),
    ],
    ids=["power-mean-small", "power-mean-large", "penalty"],
)
def test_composition_exponents_are_bounded(composition, parameters, message):
    spec = function_spec(component(), component(), composition=composition)
    spec.composition.parameters = parameters
    with pytest.raises(ValueError) as error:
        t.BenchmarkFunction(spec)
    assert str(error.value) == message


def test_a_component_that_overflows_at_the_optimum_is_refused():
    spec = function_spec(component(), component(value=(t.Power, 1e300, 16.0), scale=10.0),
                         composition=t.DpmSoftmax)
    with pytest.raises(ValueError, match="^function is not finite at assigned_xopt: a component overflows there$"):
        t.BenchmarkFunction(spec)


def test_a_component_that_overflows_at_another_centre_is_refused():
    # Finite at the optimum, where the second component is weighted by 0, but not at the second centre.
    spec = function_spec(component(value=(t.Power, 1e300, 16.0), scale=10.0), component(),
                         composition=t.DpmSoftmax)
    with pytest.raises(ValueError, match="^function is not finite at a DPM center: a component overflows there$"):
        t.BenchmarkFunction(spec)


@pytest.mark.parametrize(
    "spec, message",
    [
        (function_spec(component(xopt=[50, 50]), xopt=[0, 0]),
         "coordinate transform assigned_xopt conflicts with the function's assigned_xopt"),
        (function_spec(component(), component(xopt=[50]), xopt=[0, 0]),
         "coordinate transform assigned_xopt conflicts with the function's assigned_xopt"),
        (function_spec(component(), component(), composition=t.DpmSoftmax, xopt=[1.5, -2],
                       centers=[[1.5, -2], [30, -1e308]]),
         "DPM composition centers must lie inside the domain"),
        (function_spec(component(), component(xopt=[150]), composition=t.DpmSoftmax, xopt=[1.5, -2]),
         "DPM composition centers must lie inside the domain"),
        (function_spec(component(), component(), composition=t.DpmSoftmax, xopt=[0, 0], centers=[[1, 1], [2, 2]]),
         "DPM composition first center must equal assigned_xopt"),
    ],
    ids=["component-elsewhere", "prefix-elsewhere", "centre-outside", "moved-centre-outside", "first-centre"],
)
def test_optimum_fields_that_disagree_are_refused(spec, message):
    with pytest.raises(ValueError) as error:
        t.BenchmarkFunction(spec)
    assert str(error.value) == message


def test_a_component_prefix_that_agrees_is_completed_from_the_functions_optimum():
    function = t.BenchmarkFunction(function_spec(component(), component(xopt=[0.25]), xopt=[0.25, -3]))
    assert function.spec.components[1].coordinate_transform.assigned_xopt == [0.25, -3]
    assert function([[0.25, -3]])[0] == function.f_opt
