"""Experiments: optimisers × suite × dimensions × members × runs, in this process, a process pool or on Dask.

Each run is a picklable ``RunTask``; a worker rebuilds the function from the task, runs the optimiser on a
tracked problem seeded from (suite, dimension, member, run) and sends back the run's record. Only this
process writes logs, and it writes the runs of each function and dimension in run order, so the files are
the same whatever the backend, the number of workers or the order in which runs finish. Rerunning an
experiment into the same folder skips the runs that are already logged.
"""

from __future__ import annotations

import hashlib
import logging
import os
from collections.abc import Iterable, Iterator, Sequence
from concurrent.futures import ProcessPoolExecutor, as_completed
from dataclasses import dataclass, field, replace
from pathlib import Path

import numpy as np

from ._optional import require
from ._progress import progress_bar
from .logger import IOHLogger, RunRecord, RunRecorder
from .optimizers import Optimizer
from .problem import Problem, ProblemInfo, RunFinished
from .suite_source import SuiteSource

BACKENDS = ("inprocess", "processes", "dask")


class RunFailed(RuntimeError):
    """An optimiser raised something other than ``RunFinished``; the message names the run."""


@dataclass(frozen=True)
class RunTask:
    """Everything a worker needs to repeat one run exactly."""

    suite: SuiteSource
    dimension: int
    member: int
    run: int
    optimizer: Optimizer
    budget: int
    seed: int
    target_precision: float
    stop_at_target: bool
    every_evaluation: bool

    def __str__(self) -> str:
        return (f"{self.optimizer.label} on {self.suite.name} member {self.member} at dimension {self.dimension}, "
                f"run {self.run}")


def task_seed(spec_label: str, master_seed: int, dimension: int, member: int, run: int, seed: int) -> int:
    """A 64-bit seed from the suite's identity (label and master seed), dimension, member, run and experiment seed."""
    text = f"{spec_label}\0{master_seed}\0{dimension}\0{member}\0{run}\0{seed}"
    return int.from_bytes(hashlib.sha256(text.encode()).digest()[:8], "little")


def execute(task: RunTask) -> RunRecord:
    """Run one task (in any process) and return its record."""
    function = task.suite.function(task.dimension, task.member)
    problem = Problem(function, budget=task.budget, target_precision=task.target_precision,
                      stop_at_target=task.stop_at_target)
    recorder = RunRecorder(task.every_evaluation)
    problem.attach(recorder)
    try:
        task.optimizer(problem, np.random.default_rng(task.seed))
    except RunFinished:
        pass
    except Exception as error:
        raise RunFailed(f"{task}: {type(error).__name__}: {error}") from error
    if problem.evaluations == 0:
        raise RunFailed(f"{task}: the optimiser returned without evaluating anything")
    return recorder.take(problem)


@dataclass(frozen=True)
class Experiment:
    """What to run: every optimiser on the chosen members of a suite at each dimension, ``runs`` times.

    The budget of a run is ``budget_per_dimension`` × dimension evaluations; ``members`` None means all.
    """

    optimizers: tuple[Optimizer, ...]
    suite: SuiteSource
    dimensions: tuple[int, ...]
    runs: int = 5
    budget_per_dimension: int = 100
    members: tuple[int, ...] | None = None
    seed: int = 0
    target_precision: float = 1e-8
    stop_at_target: bool = True
    every_evaluation: bool = False

    def __post_init__(self) -> None:
        labels = [optimizer.label for optimizer in self.optimizers]
        if not labels:
            raise ValueError("an experiment needs at least one optimiser")
        if len(set(labels)) != len(labels):
            raise ValueError(f"optimiser labels must be distinct, got {labels}")
        if not self.dimensions:
            raise ValueError("an experiment needs at least one dimension")
        if self.runs < 1:
            raise ValueError(f"runs must be positive, not {self.runs}")
        if self.budget_per_dimension < 1:
            raise ValueError(f"the budget per dimension must be positive, not {self.budget_per_dimension}")

    def members_at(self, dimension: int) -> Sequence[int]:
        size = len(self.suite.suite(dimension))
        if self.members is None:
            return range(1, size + 1)
        for member in self.members:
            if not 1 <= member <= size:
                raise ValueError(f"member {member} is not in {self.suite.name}, which has members 1 to {size}")
        return list(dict.fromkeys(self.members))

    def attributes(self) -> dict[str, str]:
        """What every log of this experiment records besides the suite."""
        return {"budget_per_dimension": str(self.budget_per_dimension), "experiment_seed": str(self.seed),
                "target_precision": repr(self.target_precision), "stop_at_target": str(self.stop_at_target),
                "every_evaluation": str(self.every_evaluation)}


@dataclass
class ExperimentSummary:
    """What a call of ``run_experiment`` did."""

    folder: Path
    runs: int
    skipped: int
    logs: list[Path] = field(default_factory=list)


def log_folder(out: Path, suite: SuiteSource, optimizer: Optimizer) -> Path:
    """Where the logs of one optimiser on one suite go."""
    return out / suite.name / optimizer.label


class _OrderedWriter:
    """Writes finished runs into the logs, each function and dimension in run order, holding early ones back."""

    def __init__(self, loggers: dict[str, IOHLogger], infos: dict[tuple[int, int], ProblemInfo],
                 next_runs: dict[tuple[str, int, int], int]) -> None:
        self.loggers, self.infos, self.next_runs = loggers, infos, next_runs
        self.waiting: dict[tuple[str, int, int], dict[int, RunRecord]] = {}

    def add(self, task: RunTask, record: RunRecord) -> None:
        key = (task.optimizer.label, task.dimension, task.member)
        waiting = self.waiting.setdefault(key, {})
        waiting[task.run] = record
        while self.next_runs[key] in waiting:
            run = self.next_runs[key]
            self.loggers[key[0]].write_run(self.infos[key[1:]], task.dimension, waiting.pop(run))
            self.next_runs[key] = run + 1


def _plan(experiment: Experiment, out: Path) -> tuple[list[RunTask], _OrderedWriter, int]:
    """The runs still to do, a writer for their results, and how many runs are logged already."""
    attributes = experiment.attributes()
    loggers = {optimizer.label: IOHLogger(log_folder(out, experiment.suite, optimizer), optimizer.label,
                                          optimizer.info, attributes=attributes,
                                          every_evaluation=experiment.every_evaluation)
               for optimizer in experiment.optimizers}
    infos: dict[tuple[int, int], ProblemInfo] = {}
    next_runs: dict[tuple[str, int, int], int] = {}
    tasks: list[RunTask] = []
    skipped = 0
    for dimension in dict.fromkeys(experiment.dimensions):
        spec = experiment.suite.suite(dimension).spec
        budget = experiment.budget_per_dimension * dimension
        for member in experiment.members_at(dimension):
            function = experiment.suite.function(dimension, member)
            info = ProblemInfo.for_member(spec, member, function, experiment.suite.name)
            info = replace(info, attributes={**info.attributes, "budget": str(budget)})
            infos[dimension, member] = info
            for optimizer in experiment.optimizers:
                done = loggers[optimizer.label].finished_runs(info, dimension)
                next_runs[optimizer.label, dimension, member] = done + 1
                skipped += min(done, experiment.runs)
                tasks.extend(
                    RunTask(experiment.suite, dimension, member, run, optimizer, budget,
                            task_seed(spec.suite_label, spec.master_seed, dimension, member, run, experiment.seed),
                            experiment.target_precision, experiment.stop_at_target, experiment.every_evaluation)
                    for run in range(done + 1, experiment.runs + 1))
    return tasks, _OrderedWriter(loggers, infos, next_runs), skipped


def _in_process(tasks: Sequence[RunTask]) -> Iterator[tuple[RunTask, RunRecord]]:
    for task in tasks:
        yield task, execute(task)


def _process_pool(tasks: Sequence[RunTask], workers: int | None) -> Iterator[tuple[RunTask, RunRecord]]:
    with ProcessPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(execute, task): task for task in tasks}
        try:
            for future in as_completed(futures):
                yield futures[future], future.result()
        finally:
            pool.shutdown(cancel_futures=True)


def _dask(tasks: Sequence[RunTask], workers: int | None, address: str | None) -> Iterator[tuple[RunTask, RunRecord]]:
    distributed = require("dask.distributed", "dask")
    if address is None:
        cluster = distributed.LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=logging.ERROR)
        client = distributed.Client(cluster)
    else:
        cluster, client = None, distributed.Client(address)
    try:
        futures = client.map(execute, tasks, pure=False)
        by_key = {future.key: task for future, task in zip(futures, tasks)}
        for future in distributed.as_completed(futures):
            yield by_key[future.key], future.result()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def run_experiment(experiment: Experiment, out: str | os.PathLike[str], *, backend: str = "processes",
                   workers: int | None = None, dask_address: str | None = None,
                   progress: bool | None = None) -> ExperimentSummary:
    """Run every run of ``experiment`` not yet logged under ``out``; logs go to ``out/<suite>/<optimiser>/``.

    ``backend`` is ``inprocess``, ``processes`` (a pool of ``workers`` processes, all cores by default) or
    ``dask`` (a ``LocalCluster`` of ``workers`` processes, or the scheduler at ``dask_address``). A failing
    run stops the experiment with ``RunFailed``; the runs finished before it stay logged.
    """
    if backend not in BACKENDS:
        raise ValueError(f"unknown backend {backend!r}; choose one of {', '.join(BACKENDS)}")
    if dask_address is not None and backend != "dask":
        raise ValueError("a Dask scheduler address needs the dask backend")
    if workers is not None and workers < 1:
        raise ValueError(f"workers must be positive, not {workers}")
    folder = Path(out)
    tasks, writer, skipped = _plan(experiment, folder)
    results: Iterable[tuple[RunTask, RunRecord]]
    if not tasks:
        results = ()
    elif backend == "inprocess":
        results = _in_process(tasks)
    elif backend == "processes":
        results = _process_pool(tasks, workers)
    else:
        results = _dask(tasks, workers, dask_address)
    bar = progress_bar(len(tasks), progress, "run")
    try:
        for task, record in results:
            writer.add(task, record)
            if bar is not None:
                bar.update()
    finally:
        if bar is not None:
            bar.close()
    logs = sorted({log_folder(folder, experiment.suite, optimizer) for optimizer in experiment.optimizers})
    return ExperimentSummary(folder, len(tasks), skipped, logs)
