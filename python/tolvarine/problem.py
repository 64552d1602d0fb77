"""A tracked problem: a function wrapped with an evaluation counter, best-so-far, budget and target."""

from __future__ import annotations

import math
import operator
from dataclasses import dataclass, field
from typing import Any, Protocol

import numpy as np

from . import _tolvarine as tv


class RunFinished(Exception):
    """Raised by a tracked problem when the run is over; optimisers let it propagate, runners catch it."""


class BudgetExhausted(RunFinished):
    """The evaluation budget is spent."""


class TargetReached(RunFinished):
    """The best value is within the target precision of the optimum (only with ``stop_at_target``)."""


@dataclass(frozen=True)
class ProblemInfo:
    """What a log says about a problem: function number and name, suite name, instance and extra attributes."""

    function_id: int
    function_name: str
    suite: str = "custom"
    instance: int = 1
    attributes: dict[str, str] = field(default_factory=dict)

    @classmethod
    def for_member(cls, spec: tv.SuiteSpec, index: int, function: tv.BenchmarkFunction, suite_name: str) -> ProblemInfo:
        """Member ``index`` of a suite: its label as name, the suite's label and master seed as attributes."""
        return cls(index, function.label, suite_name,
                   attributes={"suite_label": spec.suite_label, "suite_seed": str(spec.master_seed)})


class Observer(Protocol):
    """Something attached to a problem that sees every evaluated batch and the end of every run."""

    def observe(self, problem: Problem, first_evaluation: int, values: np.ndarray, improved: np.ndarray) -> None:
        """``values`` were evaluations ``first_evaluation`` onwards (1-based); ``improved`` marks new bests."""

    def end_run(self, problem: Problem) -> None:
        """The run ended; the problem still holds its final counts and best point."""


def _describe(function: Any) -> tuple[np.ndarray, np.ndarray, np.ndarray, float, str]:
    """Box, optimum point, optimum value and name of a ``BasicF`` or ``BenchmarkFunction``."""
    if isinstance(function, tv.BasicF):
        domain = function.default_domain
        return (np.array(domain.lower), np.array(domain.upper), np.array(function.x_opt), float(function.f_opt),
                function.name)
    if isinstance(function, tv.BenchmarkFunction):
        domain = function.domain
        return (np.array(domain.lower), np.array(domain.upper), np.array(function.get_xopt()),
                float(function.get_fopt()), function.label)
    raise TypeError(f"a tracked problem wraps a BasicF or a BenchmarkFunction, not {type(function).__name__}")


class Problem:
    """A function with an evaluation counter, the best-so-far value and point, a budget and a target.

    Call it with one point (a float comes back) or a batch of points, one per row (an array comes back).
    Tracking never changes a value. With a budget, a call that cannot be evaluated in full evaluates the
    points that fit and raises ``BudgetExhausted``; any call after the run is over raises again.
    """

    def __init__(self, function: Any, *, budget: int | None = None, target_precision: float = 1e-8,
                 stop_at_target: bool = False, info: ProblemInfo | None = None) -> None:
        if budget is not None and operator.index(budget) < 1:
            raise ValueError(f"budget must be a positive number of evaluations, not {budget}")
        if not target_precision >= 0.0:
            raise ValueError(f"target precision must be non-negative, not {target_precision}")
        self.function = function
        self.lower, self.upper, self.x_opt, self.f_opt, name = _describe(function)
        self.dimension = len(self.x_opt)
        self.budget = None if budget is None else operator.index(budget)
        self.target_precision = float(target_precision)
        self.stop_at_target = stop_at_target
        self.info = info if info is not None else ProblemInfo(1, name)
        self._observers: list[Observer] = []
        self._start_run()

    @classmethod
    def from_suite(cls, suite: tv.BenchmarkSuite, index: int, *, suite_name: str | None = None,
                   **options: Any) -> Problem:
        """Member ``index`` (from 1) of a suite, with the suite's label and master seed in its information."""
        function = suite.function(index)
        info = ProblemInfo.for_member(suite.spec, index, function, suite_name or suite.spec.suite_label)
        return cls(function, info=info, **options)

    def _start_run(self) -> None:
        self.evaluations = 0
        self.best_y = math.inf
        self.best_x: np.ndarray | None = None
        self.best_evaluation = 0
        self.target_hit_evaluation: int | None = None

    @property
    def name(self) -> str:
        return self.info.function_name

    @property
    def bounds(self) -> list[tuple[float, float]]:
        """The box as (lower, upper) pairs, one per coordinate, as scipy.optimize takes them."""
        return list(zip(self.lower.tolist(), self.upper.tolist()))

    @property
    def precision(self) -> float:
        """Best-so-far value minus the optimum value (infinite before the first evaluation)."""
        return self.best_y - self.f_opt

    @property
    def target_hit(self) -> bool:
        return self.target_hit_evaluation is not None

    @property
    def remaining(self) -> int | None:
        """Evaluations left in the budget (None without a budget)."""
        return None if self.budget is None else self.budget - self.evaluations

    @property
    def done(self) -> bool:
        """True when the next call would raise: budget spent, or target reached with ``stop_at_target``."""
        return self.remaining == 0 or (self.stop_at_target and self.target_hit)

    def attach(self, observer: Observer) -> None:
        """Attach a logger (or any observer); it sees the evaluations from now on."""
        self._observers.append(observer)

    def detach(self, observer: Observer) -> None:
        self._observers.remove(observer)

    def reset(self) -> None:
        """End the current run (attached loggers record it) and start a new one."""
        for observer in self._observers:
            observer.end_run(self)
        self._start_run()

    def close(self) -> None:
        """End the current run and detach every observer."""
        self.reset()
        self._observers.clear()

    def __enter__(self) -> Problem:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def _raise_if_done(self) -> None:
        if self.stop_at_target and self.target_hit:
            raise TargetReached(f"target precision {self.target_precision:g} reached at evaluation "
                                f"{self.target_hit_evaluation}")
        if self.remaining == 0:
            raise BudgetExhausted(f"evaluation budget of {self.budget} spent")

    def _evaluate(self, batch: np.ndarray) -> np.ndarray:
        """The one place where the wrapped function is called: a C-contiguous float64 batch in, values out."""
        return np.asarray(self.function(batch), dtype=float)

    def __call__(self, points: Any) -> float | np.ndarray:
        self._raise_if_done()
        batch = np.ascontiguousarray(points, dtype=float)
        single = batch.ndim == 1
        if single:
            batch = batch.reshape(1, -1)
        if batch.ndim != 2:
            raise ValueError(f"expected one point (1-D) or a batch of points (2-D), got {batch.ndim} dimensions")
        requested = len(batch)
        remaining = self.remaining
        if remaining is not None and remaining < requested:
            batch = batch[:remaining]
        values = self._evaluate(batch)
        self._track(batch, values)
        if len(batch) < requested:
            self._raise_if_done()
        return float(values[0]) if single else values

    def _track(self, batch: np.ndarray, values: np.ndarray) -> None:
        count = len(values)
        if count == 0:
            return
        first, previous_best = self.evaluations + 1, self.best_y
        self.evaluations += count
        best = int(np.argmin(values)) if count > 1 else 0
        if values[best] < previous_best:
            self.best_y = float(values[best])
            self.best_x = batch[best].copy()
            self.best_evaluation = first + best
            if self.target_hit_evaluation is None and self.best_y - self.f_opt <= self.target_precision:
                self.target_hit_evaluation = first + int(np.argmax(values - self.f_opt <= self.target_precision))
        if self._observers:
            if count == 1:
                improved = values < previous_best
            else:
                improved = values < np.minimum.accumulate(np.concatenate(([previous_best], values[:-1])))
            for observer in self._observers:
                observer.observe(self, first, values, improved)
