import copy
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import pytest

import tolvarine as tv

# Members of both shipped collections: basic-function members, compositions and (in 2025_v2) nested ones.
MEMBERS = [(2025, 1, 10, [1, 34, 35, 60]), (2025, 2, 5, [1, 35, 70, 100])]


def _bits(values):
    return [float(value).hex() for value in values]


def _points(dimension, count=8):
    return [[(-1.0) ** i * (37.5 * k + 3.25 * i) % 100.0 for i in range(dimension)] for k in range(count)]


def _function_report(function):
    """What a copy must reproduce: label, optimum and values, bit for bit."""
    points = [function.x_opt, *_points(function.dimension)]
    return function.label, function.f_opt.hex(), _bits(function(points))


def _suite_report(suite):
    return repr(suite), [_function_report(function) for function in suite]


def _composed_spec():
    inner = tv.FunctionSpec()
    inner.dimension = 2
    leaf = tv.ComponentSpec()
    leaf.base_function = tv.Sphere
    inner.components = [leaf]
    nested = tv.ComponentSpec()
    nested.composed_function = inner
    nested.scale_factor = 2.0
    rotated = tv.ComponentSpec()
    rotated.base_function = tv.Rastrigin
    rotated.coordinate_transform.kind = tv.CoordinateTransformKind.Rotation
    rotated.coordinate_transform.seed = 7
    rotated.value_transform.kind = tv.ValueTransformKind.Power
    rotated.value_transform.parameters = [1.0, 0.5]
    spec = tv.FunctionSpec()
    spec.dimension = 2
    spec.seed = 2**64 - 1
    spec.components = [nested, rotated]
    spec.composition.kind = tv.CompositionKind.CpmPowerMean
    spec.composition.parameters = [2.0]
    spec.metadata = ["note"]
    return spec


def _suite_spec():
    spec = tv.SuiteSpec()
    spec.suite_label = "small"
    spec.supported_dimensions = "2-3"
    spec.base_functions = [tv.Sphere, tv.Levy]
    choice = tv.ValueTransformChoice()
    choice.kind = tv.ValueTransformKind.Huber
    choice.parameters = [1.0]
    spec.value_transforms = [choice]
    spec.requested_number_of_functions = 5
    return spec


def _collection_id():
    entry = tv.SuiteCollectionId()
    entry.year, entry.version, entry.name = 2030, 4, "later"
    return entry


OBJECTS = {
    "BasicF": lambda: tv.BasicF(tv.Gallagher21, 3),
    "Domain": lambda: tv.Domain(3, -5.0, 5.0),
    "DomainSpec": lambda: tv.make_benchmark_function(_composed_spec()).spec.domain,
    "CoordinateTransformSpec": lambda: tv.make_benchmark_function(_composed_spec()).spec.components[1]
    .coordinate_transform,
    "ValueTransformSpec": lambda: _composed_spec().components[1].value_transform,
    "CompositionSpec": lambda: _composed_spec().composition,
    "ComponentSpec": lambda: _composed_spec().components[0],
    "FunctionSpec": _composed_spec,
    "resolved FunctionSpec": lambda: tv.make_benchmark_function(_composed_spec()).spec,
    "CoordinateTransformChoice": lambda: tv.SuiteSpec().coordinate_transforms[0],
    "ValueTransformChoice": lambda: _suite_spec().value_transforms[0],
    "CompositionChoice": lambda: tv.SuiteSpec().compositions[-1],
    "SuiteSpec": _suite_spec,
    "SuiteCollectionId": _collection_id,
    "SuiteCollection": lambda: tv.suite_collection(2025, 2),
    "BenchmarkFunction": lambda: tv.make_benchmark_function(_composed_spec()),
    "BenchmarkSuite": lambda: tv.BenchmarkSuite(_suite_spec(), 3),
}


@pytest.mark.parametrize("make", OBJECTS.values(), ids=OBJECTS.keys())
@pytest.mark.parametrize("duplicate", [lambda obj: pickle.loads(pickle.dumps(obj)), copy.copy, copy.deepcopy],
                         ids=["pickle", "copy", "deepcopy"])
def test_copies_have_the_same_state(make, duplicate):
    original = make()
    duplicated = duplicate(original)
    assert type(duplicated) is type(original) and duplicated is not original
    # Equal pickles mean equal fields, recursively; for a function, rebuilding its resolved specification
    # resolved nothing differently.
    assert pickle.dumps(duplicated) == pickle.dumps(original)
    assert repr(duplicated) == repr(original)


def test_a_copied_specification_no_longer_shares_its_nested_specification():
    spec = _composed_spec()
    duplicated = copy.deepcopy(spec)
    duplicated.components[0].composed_function.label = "changed"
    assert spec.components[0].composed_function.label == ""


def test_unpickled_functions_reproduce_labels_and_values_bit_for_bit():
    function = tv.make_benchmark_function(_composed_spec())
    basic = tv.BasicF("gallagher-21", 4)
    assert _function_report(pickle.loads(pickle.dumps(function))) == _function_report(function)
    assert _bits(pickle.loads(pickle.dumps(basic))(_points(4))) == _bits(basic(_points(4)))


def test_unpickling_a_suite_writes_no_line(capfd):
    suite = tv.suite_collection_benchmark_suite(2025, 1, 2)
    assert "BenchmarkSuite generated" in capfd.readouterr().out
    copies = [pickle.loads(pickle.dumps(suite)), copy.deepcopy(suite)]
    assert capfd.readouterr() == ("", "")
    assert all(len(duplicated) == len(suite) for duplicated in copies)


def test_spawned_processes_reproduce_shipped_members_bit_for_bit():
    functions = [tv.suite_collection_benchmark_suite(year, version, dimension).function(index)
                 for year, version, dimension, indices in MEMBERS for index in indices]
    suites = [tv.suite_collection_benchmark_suite(year, version, dimension) for year, version, dimension, _ in MEMBERS]
    with ProcessPoolExecutor(max_workers=2, mp_context=multiprocessing.get_context("spawn")) as pool:
        remote_functions = list(pool.map(_function_report, functions))
        remote_suites = list(pool.map(_suite_report, suites))
    assert remote_functions == [_function_report(function) for function in functions]
    assert remote_suites == [_suite_report(suite) for suite in suites]
