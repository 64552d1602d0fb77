"""Sizes that multiply, dimensions and suite specifications: refused at construction, naming what to change."""

import math

import pytest

from tolvarine import _tolvarine as t
from test_hostile_input import run_isolated


def suite_spec(**fields):
    spec = t.SuiteSpec()
    spec.base_functions = [t.Sphere]
    spec.requested_number_of_functions = 2
    for name, value in fields.items():
        setattr(spec, name, value)
    return spec


def message_of(build):
    with pytest.raises(ValueError) as error:
        build()
    return str(error.value)


@pytest.mark.parametrize(
    "fields, dimension, message",
    [
        ({"min_components": 8, "max_components": 8, "max_nested_composition_depth": 64, "nested_probability": 1.0}, 2,
         "suite member exceeds the limit of 1024 leaf components: max_components (8) to the power "
         "max_nested_composition_depth + 1 (65) with nested_probability above 0"),
        ({"min_components": 4, "max_components": 4, "max_nested_composition_depth": 64, "nested_probability": 0.5}, 2,
         "suite member exceeds the limit of 1024 leaf components: max_components (4) to the power "
         "max_nested_composition_depth + 1 (65) with nested_probability above 0"),
        ({"max_components": 1000, "max_nested_composition_depth": 2, "nested_probability": 1.0}, 2,
         "suite member exceeds the limit of 1024 leaf components: max_components (1000) to the power "
         "max_nested_composition_depth + 1 (3) with nested_probability above 0"),
        ({"max_components": 100, "max_nested_composition_depth": 3, "nested_probability": 1.0}, 2,
         "suite member exceeds the limit of 1024 leaf components: max_components (100) to the power "
         "max_nested_composition_depth + 1 (4) with nested_probability above 0"),
        ({"max_components": 1000}, 100,
         "suite member exceeds the limit of 4194304 matrix entries: dimension (100) squared times up to "
         "max_components (1000) components at each of 1 level (max_nested_composition_depth + 1): 10100000"),
        ({}, 3000, "suite member exceeds the limit of 4194304 matrix entries: dimension (3000) squared times up to "
                   "max_components (4) components at each of 1 level (max_nested_composition_depth + 1): 36012000"),
        ({"requested_number_of_functions": 1}, 3000,
         "suite member exceeds the limit of 4194304 matrix entries: dimension (3000) squared: 9000000"),
    ],
    ids=["k8-depth64", "k4-depth64", "k1000-depth2", "k100-depth3", "k1000-d100", "d3000", "d3000-base-only"],
)
def test_a_suite_whose_worst_member_is_over_budget_is_refused_at_construction(fields, dimension, message):
    spec = suite_spec(supported_dimensions="any", **fields)
    assert message_of(lambda: t.BenchmarkSuite(spec, dimension)) == message


def test_nesting_is_free_when_it_is_never_drawn():
    spec = suite_spec(min_components=8, max_components=8, max_nested_composition_depth=64, nested_probability=0.0)
    assert t.BenchmarkSuite(spec, 2).size == 2


def test_the_largest_admitted_members_build_quickly_and_in_little_memory():
    # Every member of a suite at the edge of the budget, at the largest dimension of the shipped collections, within
    # 2 GB of address space; a slow build shows as the time-out of the subprocess.
    result = run_isolated(
        """
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        from tolvarine import _tolvarine as t
        t.set_suite_report(t.SuiteReport.Silent)
        for k, depth in ((32, 1), (4, 4), (2, 9), (1000, 0)):
            spec = t.SuiteSpec()
            spec.base_functions = [t.Sphere]
            spec.requested_number_of_functions = 2
            spec.min_components = spec.max_components = k
            spec.max_nested_composition_depth = depth
            spec.nested_probability = 1.0
            function = t.BenchmarkSuite(spec, 40).function(2)
            assert function([function.x_opt])[0] == function.f_opt
        print("built")
        """,
        timeout=300,
    )
    assert (result.returncode, result.stdout) == (0, "built\n"), result.stderr


def test_a_function_sharing_one_nested_specification_many_times_is_refused_before_building():
    spec = t.FunctionSpec()
    spec.dimension = 2
    leaf = t.ComponentSpec()
    leaf.base_function = t.Sphere
    spec.components = [leaf]
    for _ in range(8):
        part = t.ComponentSpec()
        part.composed_function = spec
        spec = t.FunctionSpec()
        spec.dimension = 2
        spec.composition.kind = t.CpmWeightedSum
        spec.components = [part] * 4
    assert message_of(lambda: t.BenchmarkFunction(spec)) == (
        "function exceeds the limit of 1024 leaf components: nested specifications multiply them")


def test_describe_refuses_an_over_budget_collection_with_one_line(tmp_path):
    (tmp_path / "2030_v1.yaml").write_text(
        "supported_dimensions: any\nbase_functions: [Sphere]\nrequested_number_of_functions: 2\n"
        "min_components: 8\nmax_components: 8\nmax_nested_composition_depth: 64\nnested_probability: 1\n")
    result = run_isolated(
        """
        import os, sys
        os.environ["TOLVARINE_SUITE_DIR"] = sys.argv[1]
        from tolvarine.cli import main
        sys.exit(main(["describe", "2030_v1", "2"]))
        """,
        str(tmp_path), timeout=60,
    )
    assert result.returncode == 1
    assert result.stderr == ("tolvarine: error: suite member exceeds the limit of 1024 leaf components: max_components "
                             "(8) to the power max_nested_composition_depth + 1 (65) with nested_probability above 0\n")


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda: t.BasicF(t.Sphere, 10**9), "dimension must not exceed 100000"),
        (lambda: t.BasicF(t.Sphere, 100001), "dimension must not exceed 100000"),
        (lambda: t.Domain(10**9, -1.0, 1.0), "domain dimension must not exceed 100000"),
    ],
    ids=["basic-1e9", "basic-just-over", "domain-1e9"],
)
def test_basic_functions_and_boxes_have_the_dimension_limit(build, message):
    assert message_of(build) == message


def test_the_largest_dimension_is_reachable():
    assert t.BasicF(t.Sphere, 100000).dimension == 100000
    spec = t.FunctionSpec()
    spec.dimension = 100000
    part = t.ComponentSpec()
    part.base_function = t.Rastrigin
    part.coordinate_transform.kind = t.SubspaceRotation
    part.coordinate_transform.selected_indices = list(range(0, 100000, 50))
    spec.components = [part]
    function = t.BenchmarkFunction(spec)
    assert function([function.x_opt])[0] == function.f_opt


def test_export_and_reload_of_the_largest_transform_stay_within_their_memory_bound(tmp_path):
    path = tmp_path / "rotation.yaml"
    result = run_isolated(
        """
        import resource, sys
        resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
        from tolvarine import _tolvarine as t
        spec = t.FunctionSpec()
        spec.dimension = 2048
        part = t.ComponentSpec()
        part.base_function = t.Sphere
        part.coordinate_transform.kind = t.Rotation
        spec.components = [part]
        function = t.BenchmarkFunction(spec)
        function.export_spec(sys.argv[1])
        again = t.make_benchmark_function(sys.argv[1])
        point = [0.5] * 2048
        assert again([point]) == function([point])
        print("reloaded")
        """,
        str(path), timeout=600,
    )
    assert (result.returncode, result.stdout) == (0, "reloaded\n"), result.stderr


@pytest.mark.parametrize(
    "fields, message",
    [
        ({"lower_bound": 5.0, "upper_bound": -5.0}, "suite spec lower_bound must not exceed upper_bound"),
        ({"lower_bound": math.nan}, "suite spec lower_bound must be finite"),
        ({"upper_bound": math.inf}, "suite spec upper_bound must be finite"),
        ({"assigned_fopt": math.nan}, "suite spec assigned_fopt must be finite"),
        ({"assigned_fopt": 1e301}, "suite spec assigned_fopt must be within [-1e300, 1e300]"),
        ({"xopt_domain_shrink_factor": 0.0}, "suite spec xopt_domain_shrink_factor must be in (0, 1]"),
        ({"compositions": [t.CompositionChoice()]},
         "suite spec compositions entry 1: kind none cannot combine the components of a composed member"),
        ({"compositions": [(t.CpmPowerMean, math.nan)]},
         "suite spec compositions entry 1: power mean exponent must be finite"),
        ({"compositions": [(t.CpmLexicographic, 2.0)]},
         "suite spec compositions entry 1: lexicographic decay must be in [0, 1]"),
        ({"compositions": [(t.DpmSoftmax, -1.0)]},
         "suite spec compositions entry 1: softmax sharpness must be nonnegative"),
        ({"value_transforms": [(t.PiecewisePower, 1.0, 1.0, 60.0)]},
         "suite spec value_transforms entry 1: piecewise-power p2 must not exceed 16"),
        ({"value_transforms": [(t.Oscillatory, 1.5)]},
         "suite spec value_transforms entry 1: oscillatory epsilon must be in [0, 1)"),
    ],
    ids=["inverted-bounds", "nan-bound", "infinite-bound", "nan-fopt", "huge-fopt", "shrink", "kind-none",
         "nan-parameter", "decay", "sharpness", "pwp-p2", "epsilon"],
)
def test_suite_specs_are_validated_completely_at_construction(fields, message):
    for name in ("compositions", "value_transforms"):
        if name in fields:
            fields[name] = [choice if not isinstance(choice, tuple) else choice_of(name, *choice)
                            for choice in fields[name]]
    spec = suite_spec(**fields)
    assert message_of(lambda: t.BenchmarkSuite(spec, 2)) == message


def choice_of(list_name, kind, *parameters):
    choice = t.CompositionChoice() if list_name == "compositions" else t.ValueTransformChoice()
    choice.kind = kind
    choice.parameters = list(parameters)
    return choice


def test_entries_that_are_never_drawn_are_not_built():
    never = choice_of("compositions", t.CpmPowerMean, math.nan)
    never.probability = 0.0
    spec = suite_spec(compositions=[never, choice_of("compositions", t.CpmMax)])
    assert t.BenchmarkSuite(spec, 2).function(2)([[0.0, 0.0]])[0] >= 100.0

