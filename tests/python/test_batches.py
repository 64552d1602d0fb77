import numpy as np
import pytest

import tolvarine

RNG = np.random.default_rng(7)
POINTS = RNG.uniform(-5.0, 5.0, (64, 6))


@pytest.fixture(scope="module")
def evaluators():
    suite = tolvarine.suite_collection_benchmark_suite(2025, 2, 3)
    return {
        "basic": tolvarine.BasicF(tolvarine.Rastrigin, 3),
        "suite member": lambda batch: suite(70, batch),
    }


@pytest.mark.parametrize(
    "as_batch",
    [
        lambda a: np.ascontiguousarray(a),
        lambda a: np.asfortranarray(a),
        lambda a: memoryview(np.ascontiguousarray(a)),
        lambda a: a.astype(np.float32),
        lambda a: a.astype(np.float32).astype(np.float64)[::-1][::-1],
    ],
    ids=["c-order", "fortran-order", "memoryview", "float32", "negative-strides"],
)
@pytest.mark.parametrize("name", ["basic", "suite member"])
def test_arrays_give_the_values_of_lists(evaluators, name, as_batch):
    columns = POINTS[:, ::2]  # a strided view, three coordinates
    batch = as_batch(columns)
    expected = evaluators[name](np.asarray(batch, dtype=np.float64).tolist())
    assert evaluators[name](batch) == expected


def test_arrays_are_checked_like_lists(evaluators):
    with pytest.raises(ValueError, match="^Rastrigin candidate dimension mismatch$"):
        evaluators["basic"](np.zeros((2, 4)))
    with pytest.raises(TypeError):
        evaluators["basic"](np.zeros((2, 3, 3)))
    assert evaluators["basic"](np.zeros((0, 3))) == []
