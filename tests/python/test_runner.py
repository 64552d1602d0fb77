import filecmp
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from iohinspector import DataManager

import tolvarine as tv
from tolvarine.runner import RunFailed

COLLECTION = tv.SuiteSource.parse("2025_v1")


def small_experiment(**changes):
    settings = dict(optimizers=(tv.optimizer("random", batch_size=7), tv.optimizer("nelder-mead")), suite=COLLECTION,
                    dimensions=(2, 3), runs=2, budget_per_dimension=15, members=(1, 35))
    return tv.Experiment(**{**settings, **changes})


def tree(folder):
    return sorted(path.relative_to(folder).as_posix() for path in Path(folder).rglob("*") if path.is_file())


def assert_same_logs(expected, actual):
    assert tree(actual) == tree(expected)
    _, mismatch, errors = filecmp.cmpfiles(expected, actual, tree(expected), shallow=False)
    assert (mismatch, errors) == ([], [])


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    folder = tmp_path_factory.mktemp("reference")
    summary = tv.run_experiment(small_experiment(), folder, backend="inprocess")
    assert (summary.runs, summary.skipped) == (16, 0)
    return folder


def test_logs_hold_every_run_with_the_suite_in_the_meta_data(reference):
    manager = DataManager()
    manager.add_folder(str(reference))
    overview = manager.overview
    assert overview.height == 16
    assert sorted(set(overview["algorithm_name"])) == ["nelder-mead", "random"]
    assert set(overview["suite"]) == {"2025_v1"}
    assert set(overview["suite_seed"]) == {COLLECTION.suite(2).spec.master_seed}
    assert set(overview["budget"]) == {30, 45}
    assert set(overview["evals"]) <= {30, 45}
    assert set(zip(overview["function_id"], overview["dimension"])) == {(1, 2), (1, 3), (35, 2), (35, 3)}


@pytest.mark.parametrize("backend", ["processes", "dask"])
def test_workers_and_backends_give_identical_logs(tmp_path, reference, backend):
    summary = tv.run_experiment(small_experiment(), tmp_path, backend=backend, workers=2)
    assert summary.runs == 16
    assert_same_logs(reference, tmp_path)


def test_rerunning_skips_logged_runs_and_adds_new_ones(tmp_path, reference):
    tv.run_experiment(small_experiment(runs=1), tmp_path, backend="inprocess")
    summary = tv.run_experiment(small_experiment(), tmp_path, backend="inprocess")
    assert (summary.runs, summary.skipped) == (8, 8)
    assert_same_logs(reference, tmp_path)
    assert tv.run_experiment(small_experiment(), tmp_path, backend="inprocess").runs == 0


KILLER = """
import os
import signal
from pathlib import Path

from tolvarine.optimizers import random_search

CALLS = Path(os.environ["KILLER_CALLS"])


def random_then_killed(problem, rng, batch_size):
    calls = int(CALLS.read_text()) + 1 if CALLS.exists() else 1
    CALLS.write_text(str(calls))
    if calls == 5:
        problem(rng.uniform(problem.lower, problem.upper, size=(3, problem.dimension)))
        os.kill(os.getpid(), signal.SIGKILL)
    random_search(problem, rng, batch_size)
"""


def test_an_experiment_killed_part_way_completes_on_rerun(tmp_path, reference):
    (tmp_path / "killer.py").write_text(KILLER)
    out = tmp_path / "out"
    script = textwrap.dedent(f"""
        import killer
        import tolvarine as tv
        from test_runner import small_experiment
        optimizer = tv.optimizer(killer.random_then_killed, "random", batch_size=7)
        tv.run_experiment(small_experiment(optimizers=(optimizer,)), {str(out)!r}, backend="inprocess")
    """)
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), str(Path(__file__).parent)]),
                   "KILLER_CALLS": str(tmp_path / "calls")}
    killed = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True)
    assert killed.returncode == -9, killed.stderr.decode()

    # The runs at d = 2 finished; the fifth run (member 1 at d = 3) was killed part-way.
    logged = [(run.function_id, run.dimension, run.run) for run in tv.read_logs(out)]
    assert logged == [(1, 2, 1), (1, 2, 2), (35, 2, 1), (35, 2, 2)]
    manager = DataManager()
    manager.add_folder(str(out))
    assert manager.overview.height == 4

    summary = tv.run_experiment(small_experiment(optimizers=(tv.optimizer("random", batch_size=7),)), out,
                                backend="inprocess")
    assert (summary.runs, summary.skipped) == (4, 4)
    assert_same_logs(reference / "2025_v1" / "random", out / "2025_v1" / "random")


def failing(problem, rng):
    problem(rng.uniform(problem.lower, problem.upper))
    raise ZeroDivisionError("no luck")


@pytest.mark.parametrize("backend", ["inprocess", "processes"])
def test_a_failing_optimiser_names_the_run(tmp_path, backend):
    experiment = small_experiment(optimizers=(tv.optimizer(failing),), dimensions=(2,), members=(35,))
    with pytest.raises(RunFailed, match=r"^failing on 2025_v1 member 35 at dimension 2, run [12]: "
                                        r"ZeroDivisionError: no luck$"):
        tv.run_experiment(experiment, tmp_path, backend=backend, workers=2)
    assert tv.read_logs(tmp_path) == []


def test_another_experiment_is_refused_in_the_same_folder(tmp_path):
    tv.run_experiment(small_experiment(runs=1, members=(1,), dimensions=(2,)), tmp_path, backend="inprocess")
    with pytest.raises(ValueError, match=r"holds runs of another experiment \(experiment_attributes"):
        tv.run_experiment(small_experiment(runs=1, members=(1,), dimensions=(2,), budget_per_dimension=20),
                          tmp_path, backend="inprocess")


@pytest.mark.parametrize(
    ("changes", "options", "message"),
    [
        ({"optimizers": ()}, {}, "at least one optimiser"),
        ({"optimizers": (tv.optimizer("random"), tv.optimizer("random"))}, {}, "labels must be distinct"),
        ({"dimensions": ()}, {}, "at least one dimension"),
        ({"runs": 0}, {}, "runs must be positive"),
        ({"budget_per_dimension": 0}, {}, "budget per dimension must be positive"),
        ({"members": (61,)}, {}, "member 61 is not in 2025_v1, which has members 1 to 60"),
        ({"dimensions": (4,)}, {}, "suite dimension is not supported by the suite spec"),
        ({}, {"backend": "threads"}, "unknown backend 'threads'"),
        ({}, {"dask_address": "tcp://127.0.0.1:1"}, "needs the dask backend"),
        ({}, {"workers": 0}, "workers must be positive"),
    ],
    ids=["no-optimiser", "same-label", "no-dimension", "no-run", "no-budget", "member-out-of-range",
         "unsupported-dimension", "unknown-backend", "address-without-dask", "no-worker"],
)
def test_bad_experiments_are_refused_before_anything_runs(tmp_path, changes, options, message):
    with pytest.raises(ValueError, match=message):
        tv.run_experiment(small_experiment(**changes), tmp_path, **options)
    assert tree(tmp_path) == []


def test_unknown_optimiser_names_the_built_in_ones():
    with pytest.raises(ValueError, match="unknown optimiser 'bfgs'; built in: random, cma, nelder-mead, lbfgsb"):
        tv.optimizer("bfgs")
