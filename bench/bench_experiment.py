"""Cost of running an experiment: random search on 2025_v1 at d = 5, one run of 10,000 evaluations on each of the
60 members, side by side:

- the evaluations alone: batches of 100 random points through the bare functions (members built beforehand), and
  the whole loop that draws them as random search does (all the points of a run at once) and evaluates them;
- the experiment in this process (building the members and writing the logs included);
- the experiment on one worker process (what the pool itself costs) and on a pool of N, with the share of wall
  time the parent spends working (its own CPU time: planning, collecting, writing), and how much of that is
  the logger's.

Minima over the repeats, and ratios of minima; also the ratios within each repeat, whose runs follow each other
closely enough to see the same machine. On a shared machine the pool's speed-up shows only what the other
processes leave free; say so when quoting it. Each repeat also measures what the machine gave a second thread (a
hashing control, 2.00x on idle cores), to show how free the cores were.
Run: python bench/bench_experiment.py [--repeats N] [--workers N].
"""

import argparse
import functools
import resource
import statistics
import tempfile
import time

import numpy as np

import tolvarine as tv
from tolvarine.logger import IOHLogger
from tolvarine.suite_source import open_suite

from compare import available_parallelism  # bench/ is on the path when a script of it runs

DIMENSION = 5
BUDGET_PER_DIMENSION = 2_000
BATCH = 100
SUITE = tv.SuiteSource.parse("2025_v1")


def experiment():
    return tv.Experiment((tv.optimizer("random", batch_size=BATCH),), SUITE, (DIMENSION,), runs=1,
                         budget_per_dimension=BUDGET_PER_DIMENSION, stop_at_target=False)


def evaluations_alone():
    """Seconds spent in the bare functions on the batches random search draws, and in the whole loop that draws
    and evaluates them (members built beforehand)."""
    functions = [SUITE.function(DIMENSION, member) for member in range(1, len(SUITE.suite(DIMENSION)) + 1)]
    rng = np.random.default_rng(1)
    calls = 0.0
    loop_start = time.perf_counter()
    for function in functions:
        lower, upper = (np.array(side) for side in function.bounds)
        points = rng.random((BUDGET_PER_DIMENSION * DIMENSION, DIMENSION)) * (upper - lower) + lower
        for first in range(0, len(points), BATCH):
            batch = points[first:first + BATCH]
            start = time.perf_counter()
            function(batch)
            calls += time.perf_counter() - start
    return calls, time.perf_counter() - loop_start


def building():
    """Seconds to build the suite and its members from nothing, as an experiment does once per process."""
    open_suite.cache_clear()
    start = time.perf_counter()
    for member in range(1, len(SUITE.suite(DIMENSION)) + 1):
        SUITE.function(DIMENSION, member)
    return time.perf_counter() - start


LOGGER_SECONDS = [0.0]


def time_logger_calls():
    """Count the CPU seconds this process spends in the logger's calls that the runner makes."""
    for name in ("finished_runs", "write_run", "run_writer", "adopt"):
        call = getattr(IOHLogger, name)

        @functools.wraps(call)
        def timed(*args, call=call, **options):
            start = time.process_time()
            try:
                return call(*args, **options)
            finally:
                LOGGER_SECONDS[0] += time.process_time() - start

        setattr(IOHLogger, name, timed)


def experiment_seconds(backend, workers=None):
    """Wall time of the whole experiment into a fresh folder, the CPU time this process spent on it, and the
    part of that spent in the logger."""
    open_suite.cache_clear()
    LOGGER_SECONDS[0] = 0.0
    with tempfile.TemporaryDirectory() as folder:
        before = resource.getrusage(resource.RUSAGE_SELF)
        start = time.perf_counter()
        summary = tv.run_experiment(experiment(), folder, backend=backend, workers=workers, progress=False)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_SELF)
    assert summary.runs == 60
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), LOGGER_SECONDS[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()
    time_logger_calls()
    # The first pool starts the process that forks the workers; its start-up is shown apart.
    first_pool = experiment_seconds("processes", args.workers)[0]
    results = {name: [] for name in ("evaluations", "bare search", "building", "inprocess", "one worker", "pool",
                                     "parent share", "logger share", "runner share", "parallelism")}
    for _ in range(args.repeats):
        results["parallelism"].append(available_parallelism())
        calls, loop = evaluations_alone()
        results["evaluations"].append(calls)
        results["bare search"].append(loop)
        results["building"].append(building())
        results["inprocess"].append(experiment_seconds("inprocess")[0])
        results["one worker"].append(experiment_seconds("processes", 1)[0])
        wall, parent, logger = experiment_seconds("processes", args.workers)
        results["pool"].append(wall)
        results["parent share"].append(parent / wall)
        results["logger share"].append(logger / wall)
        results["runner share"].append((parent - logger) / wall)
    best = {name: min(values) for name, values in results.items()}
    print(f"random search, 2025_v1, d = {DIMENSION}, 60 runs x {BUDGET_PER_DIMENSION * DIMENSION} evaluations, "
          f"batches of {BATCH}; minima of {args.repeats} repeats")
    print(f"  evaluations alone          {best['evaluations']:8.3f} s")
    print(f"  drawing and evaluations    {best['bare search']:8.3f} s   random search on the bare functions")
    print(f"  building the 60 members    {best['building']:8.3f} s")
    print(f"  in process                 {best['inprocess']:8.3f} s   {best['inprocess'] / best['evaluations']:.2f}x "
          f"the evaluations alone, {best['inprocess'] / best['bare search']:.2f}x the bare search")
    print(f"  1 worker                   {best['one worker']:8.3f} s   "
          f"{best['inprocess'] / best['one worker']:.2f}x faster than in process")
    print(f"  {args.workers} workers                  {best['pool']:8.3f} s   "
          f"{best['inprocess'] / best['pool']:.2f}x faster than in process (first pool, with start-up: "
          f"{first_pool:.3f} s)")
    # The machine's speed drifts between repeats; ratios of the runs made one after the other in a repeat drift less.
    paired = {"in process ÷ evaluations alone": zip(results["inprocess"], results["evaluations"], strict=True),
              f"{args.workers} workers' speed-up": zip(results["inprocess"], results["pool"], strict=True)}
    for position, (name, pairs) in enumerate(paired.items()):
        ratios = [numerator / denominator for numerator, denominator in pairs]
        print(f"  {'' if position else 'within each repeat':<25}{name} {min(ratios):.2f}x to {max(ratios):.2f}x, "
              f"median {statistics.median(ratios):.2f}x")
    for name, title in (("parent share", "parent's serial work"), ("logger share", "  in the logger"),
                        ("runner share", "  everything else")):
        print(f"  {title:<25}{best[name]:9.1%} of the pool's wall time (max {max(results[name]):.1%})")
    print(f"  a second thread gained     {best['parallelism']:.2f}x to {max(results['parallelism']):.2f}x over the "
          "repeats (hashing control, 2.00x on idle cores)")


if __name__ == "__main__":
    main()
