"""Cost of running an experiment: random search on 2025_v1 at d = 5, one run of 10,000 evaluations on each of the
60 members, side by side:

- the evaluations alone: the same batches of 100 points through the bare functions (members built beforehand);
- the experiment in this process (building the members and writing the logs included);
- the experiment on a pool of worker processes, with the share of wall time the parent spends working (its own
  CPU time: planning, collecting and writing), the rest being the workers'.

Minima over the repeats, and ratios of minima. On a shared machine the pool's speed-up shows only what the other
processes leave free; say so when quoting it. Run: python bench/bench_experiment.py [--repeats N] [--workers N].
"""

import argparse
import resource
import tempfile
import time

import numpy as np

import tolvarine as tv
from tolvarine.suite_source import open_suite

DIMENSION = 5
BUDGET_PER_DIMENSION = 2_000
BATCH = 100
SUITE = tv.SuiteSource.parse("2025_v1")


def experiment():
    return tv.Experiment((tv.optimizer("random", batch_size=BATCH),), SUITE, (DIMENSION,), runs=1,
                         budget_per_dimension=BUDGET_PER_DIMENSION, stop_at_target=False)


def evaluations_alone():
    """Seconds spent in the bare functions on the batches random search draws (drawing not counted)."""
    functions = [SUITE.function(DIMENSION, member) for member in range(1, len(SUITE.suite(DIMENSION)) + 1)]
    rng = np.random.default_rng(1)
    seconds = 0.0
    for function in functions:
        lower, upper = (np.array(side) for side in function.bounds)
        for _ in range(BUDGET_PER_DIMENSION * DIMENSION // BATCH):
            batch = rng.uniform(lower, upper, size=(BATCH, DIMENSION))
            start = time.perf_counter()
            function(batch)
            seconds += time.perf_counter() - start
    return seconds


def building():
    """Seconds to build the suite and its members from nothing, as an experiment does once per process."""
    open_suite.cache_clear()
    start = time.perf_counter()
    for member in range(1, len(SUITE.suite(DIMENSION)) + 1):
        SUITE.function(DIMENSION, member)
    return time.perf_counter() - start


def experiment_seconds(backend, workers=None):
    """Wall time of the whole experiment into a fresh folder, and the CPU time this process spent on it."""
    open_suite.cache_clear()
    with tempfile.TemporaryDirectory() as folder:
        before = resource.getrusage(resource.RUSAGE_SELF)
        start = time.perf_counter()
        summary = tv.run_experiment(experiment(), folder, backend=backend, workers=workers, progress=False)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_SELF)
    assert summary.runs == 60
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()
    # The first pool starts the process that forks the workers; its start-up is shown apart.
    first_pool, _ = experiment_seconds("processes", args.workers)
    results = {"evaluations": [], "building": [], "inprocess": [], "pool": [], "parent share": []}
    for _ in range(args.repeats):
        results["evaluations"].append(evaluations_alone())
        results["building"].append(building())
        results["inprocess"].append(experiment_seconds("inprocess")[0])
        wall, parent = experiment_seconds("processes", args.workers)
        results["pool"].append(wall)
        results["parent share"].append(parent / wall)
    best = {name: min(values) for name, values in results.items()}
    print(f"random search, 2025_v1, d = {DIMENSION}, 60 runs x {BUDGET_PER_DIMENSION * DIMENSION} evaluations, "
          f"batches of {BATCH}; minima of {args.repeats} repeats")
    print(f"  evaluations alone          {best['evaluations']:8.3f} s")
    print(f"  building the 60 members    {best['building']:8.3f} s")
    print(f"  in process                 {best['inprocess']:8.3f} s   {best['inprocess'] / best['evaluations']:.2f}x "
          "the evaluations alone")
    print(f"  {args.workers} workers                  {best['pool']:8.3f} s   "
          f"{best['inprocess'] / best['pool']:.2f}x faster than in process (first pool, with start-up: "
          f"{first_pool:.3f} s)")
    print(f"  parent's serial work       {best['parent share']:8.1%} of the pool's wall time (max "
          f"{max(results['parent share']):.1%})")


if __name__ == "__main__":
    main()
