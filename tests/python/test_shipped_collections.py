import random

import pytest

import tolvarine

SHIPPED = [(2025, 1), (2025, 2)]


def _supported_dimensions(text: str) -> list[int]:
    return [int(piece) for piece in text.split(",")]


@pytest.mark.parametrize(("year", "version"), SHIPPED, ids=[f"{y}_v{v}" for y, v in SHIPPED])
def test_every_member_builds_and_is_exact_at_its_optimum(year, version):
    spec = tolvarine.suite_collection_spec(year, version)
    assert spec.suite_label
    rng = random.Random(year * 100 + version)
    for dimension in _supported_dimensions(spec.supported_dimensions):
        suite = tolvarine.suite_collection_benchmark_suite(year, version, dimension)
        assert len(suite) == spec.requested_number_of_functions
        for index in range(1, len(suite) + 1):
            function = suite.function(index)
            assert function([function.get_xopt()]) == [spec.assigned_fopt], (dimension, index)
            probes = [[rng.uniform(spec.lower_bound, spec.upper_bound) for _ in range(dimension)] for _ in range(16)]
            assert min(function(probes)) >= spec.assigned_fopt, (dimension, index)


def _moves_along(function, base, coordinate, lower, upper):
    points = []
    for value in (lower, 0.3 * lower, 0.0, 0.45 * upper, upper):
        point = list(base)
        point[coordinate] = value
        points.append(point)
    return len(set(function(points))) > 1


@pytest.mark.parametrize(("year", "version"), SHIPPED, ids=[f"{y}_v{v}" for y, v in SHIPPED])
@pytest.mark.parametrize("dimension", [2, 3, 5])
def test_every_coordinate_of_every_member_can_change_its_value(year, version, dimension):
    # A component on one coordinate never gets a basic function that is constant there (for example Rosenbrock).
    spec = tolvarine.suite_collection_spec(year, version)
    suite = tolvarine.suite_collection_benchmark_suite(year, version, dimension)
    rng = random.Random(dimension)
    for index in range(1, len(suite) + 1):
        function = suite.function(index)
        bases = [function.get_xopt()] + [
            [rng.uniform(spec.lower_bound, spec.upper_bound) for _ in range(dimension)] for _ in range(4)
        ]
        for coordinate in range(dimension):
            assert any(
                _moves_along(function, base, coordinate, spec.lower_bound, spec.upper_bound) for base in bases
            ), (index, coordinate)
