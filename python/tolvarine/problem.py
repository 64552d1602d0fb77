"""A tracked problem: a function wrapped with an evaluation counter, best-so-far, budget and target."""

from __future__ import annotations

import operator
from dataclasses import dataclass, field
from typing import Any, Protocol, Self

import numpy as np

from . import _tolvarine as tv
from ._deprecated import renamed_attribute, renamed_keyword

# Raised inside the compiled call, hence defined by the compiled module.
RunFinished = tv.RunFinished
BudgetExhausted = tv.BudgetExhausted
TargetReached = tv.TargetReached


@dataclass(frozen=True, init=False)
class ProblemInfo:
    """What a log says about a problem: member number (the log's function_id) and function name, suite name,
    instance and extra attributes. A function outside a suite is member 1 of the suite "custom"."""

    member: int
    function_name: str
    suite: str = "custom"
    instance: int = 1
    attributes: dict[str, str] = field(default_factory=dict)

    function_id = renamed_attribute("function_id", "member")

    def __init__(self, member: int | None = None, function_name: str | None = None, suite: str = "custom",
                 instance: int = 1, attributes: dict[str, str] | None = None, **old_keywords: Any) -> None:
        member = renamed_keyword(old_keywords, "function_id", "member", member, "ProblemInfo")
        if old_keywords or member is None or function_name is None:
            raise TypeError("ProblemInfo takes member, function_name, suite, instance and attributes; member and "
                            "function_name are required")
        for name, value in (("member", member), ("function_name", function_name), ("suite", suite),
                            ("instance", instance), ("attributes", {} if attributes is None else attributes)):
            object.__setattr__(self, name, value)

    @classmethod
    def for_member(cls, spec: tv.SuiteSpec, member: int, function: tv.BenchmarkFunction,
                   suite_name: str) -> ProblemInfo:
        """Member ``member`` of a suite: its label as name, the suite's label and master seed as attributes."""
        return cls(member, function.label, suite_name,
                   attributes={"suite_label": spec.suite_label, "suite_seed": str(spec.master_seed)})


class Observer(Protocol):
    """Something attached to a problem that sees every evaluated batch and the end of every run.

    An observer may also offer ``recorder_for(problem)``, returning a ``RunRecorder``: the problem then records
    into it inside the compiled call and never calls ``observe``.
    """

    def observe(self, problem: Problem, first_evaluation: int, values: np.ndarray, improved: np.ndarray) -> None:
        """``values`` were evaluations ``first_evaluation`` onwards (1-based); ``improved`` marks new bests."""

    def end_run(self, problem: Problem) -> None:
        """The run ended; the problem still holds its final counts and best point."""


def _describe(function: Any) -> tuple[np.ndarray, np.ndarray, np.ndarray, str]:
    """Box, optimum point and name of a ``BasicF`` or ``BenchmarkFunction``."""
    if isinstance(function, tv.BasicF):
        domain = function.default_domain
        return np.array(domain.lower), np.array(domain.upper), np.array(function.x_opt), function.name
    if isinstance(function, tv.BenchmarkFunction):
        domain = function.domain
        return np.array(domain.lower), np.array(domain.upper), np.array(function.get_xopt()), function.label
    raise TypeError(f"a tracked problem wraps a BasicF or a BenchmarkFunction, not {type(function).__name__}")


class Problem(tv._TrackedProblem):
    """A function with an evaluation counter, the best-so-far value and point, a budget and a target.

    Call it with one point (a float comes back) or a batch of points, one per row (an array comes back), with
    ``out=`` and ``threads=`` as for functions. Tracking never changes a value. With a budget, a call that cannot
    be evaluated in full evaluates the points that fit and raises ``BudgetExhausted``; any call after the run is
    over raises again. The counting, the best point and the recording of attached loggers happen inside the
    compiled call.
    """

    def __init__(self, function: Any, *, budget: int | None = None, target_precision: float = 1e-8,
                 stop_at_target: bool = False, info: ProblemInfo | None = None) -> None:
        if budget is not None and operator.index(budget) < 1:
            raise ValueError(f"budget must be a positive number of evaluations, not {budget}")
        if not target_precision >= 0.0:
            raise ValueError(f"target precision must be non-negative, not {target_precision}")
        lower, upper, x_opt, name = _describe(function)
        super().__init__(function, None if budget is None else operator.index(budget), float(target_precision),
                         bool(stop_at_target))
        self.function = function
        self.lower, self.upper, self.x_opt = lower, upper, x_opt
        self.info = info if info is not None else ProblemInfo(1, name)
        # Each observer with what the compiled call feeds: its recorder, or the observer itself.
        self._observers: list[tuple[Observer, Any]] = []

    @classmethod
    def from_suite(cls, suite: tv.BenchmarkSuite, member: int | None = None, *, suite_name: str | None = None,
                   **options: Any) -> Problem:
        """Member ``member`` (from 1) of a suite, with the suite's label and master seed in its information."""
        member = renamed_keyword(options, "index", "member", member, "Problem.from_suite")
        if member is None:
            raise TypeError("Problem.from_suite needs the member, a number from 1")
        function = suite.function(member)
        info = ProblemInfo.for_member(suite.spec, member, function, suite_name or suite.spec.suite_label)
        return cls(function, info=info, **options)

    @property
    def name(self) -> str:
        """The function's name as logs record it (``info.function_name``)."""
        return self.info.function_name

    @property
    def bounds(self) -> tuple[np.ndarray, np.ndarray]:
        """The box as (lower, upper) arrays, copies, as functions give it: ``scipy.optimize.Bounds(*bounds)``
        for scipy, ``list(zip(*bounds))`` for (lower, upper) pairs per coordinate."""
        return self.lower.copy(), self.upper.copy()

    def attach(self, observer: Observer) -> None:
        """Attach a logger (or any observer); it sees the evaluations from now on.

        A logger records through its compiled recorder; another observer's ``observe`` is called after every call.
        Raises what the logger raises when it refuses the problem (a folder that already holds its runs, say).
        """
        recorder_for = getattr(observer, "recorder_for", None)
        if recorder_for is not None:
            feed = recorder_for(self)
            self._attach_recorder(feed)
        else:
            feed = observer
            self._attach_observer(feed)
        self._observers.append((observer, feed))

    def detach(self, observer: Observer) -> None:
        """Stop feeding ``observer`` (attached before); it is not told that the run ended."""
        for position, (attached, feed) in enumerate(self._observers):
            if attached is observer:
                del self._observers[position]
                self._detach(feed)
                return
        raise ValueError("the observer is not attached to this problem")

    def reset(self) -> None:
        """End the current run (attached loggers record it) and start a new one."""
        for observer, _ in list(self._observers):
            observer.end_run(self)
        self._start_run()

    def close(self) -> None:
        """End the current run and detach every observer."""
        self.reset()
        for observer, _ in list(self._observers):
            self.detach(observer)

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()
