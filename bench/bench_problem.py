"""Cost of tracking and logging, side by side with ioh and cocoex.

Sphere at each dimension, called bare, through a tracked problem, and through a tracked problem with a logger
attached; ioh's BBOB f1 bare and with an attached logger (`ioh.logger.Analyzer`); cocoex's bbob f1 bare and
observed (`cocoex.Observer`). One point per call and batches of 100, on a fixed point (nothing improves after
the first call) and on a random-search stream (uniform points of the box). Methods are interleaved round by
round; the table shows the minimum per method (the machine may be shared) in ns per point, and what tracking
and logging add to the bare call. ioh and cocoex come with the `bench` extra; without them their rows are left out.

    python bench/bench_problem.py [--rounds 5] [--dimensions 2 10 40] [--points 2000]
"""

from __future__ import annotations

import argparse
import contextlib
import math
import os
import tempfile
import time
from collections.abc import Callable

import numpy as np

import tolvarine as tv
from compare import quiet  # bench/ is on the path when a script of it runs

BATCH = 100
STREAMS = ("fixed", "random")


def stream(kind: str, count: int, dimension: int, lower: float, upper: float) -> np.ndarray:
    if kind == "fixed":
        return np.full((count, dimension), 0.5 * (lower + upper) + 0.25 * (upper - lower))
    return np.random.default_rng(7).uniform(lower, upper, size=(count, dimension))


def timed(calls: Callable[[], None], points: int) -> float:
    start = time.perf_counter()
    calls()
    return (time.perf_counter() - start) / points * 1e9


def singles(function: Callable, points: np.ndarray) -> Callable[[], None]:
    rows = list(points)  # 1-D arrays made beforehand, as an optimiser hands them over

    def run() -> None:
        for x in rows:
            function(x)
    return run


def batches(function: Callable, points: np.ndarray) -> Callable[[], None]:
    blocks = list(points.reshape(-1, BATCH, points.shape[1]))

    def run() -> None:
        for block in blocks:
            function(block)
    return run


class Methods:
    """The callables of one dimension and stream, each made afresh for every round (a new run)."""

    def __init__(self, dimension: int, kind: str, count: int, workdir: str) -> None:
        self.dimension, self.kind, self.count, self.workdir = dimension, kind, count, workdir
        self.sphere = tv.BasicF(tv.Sphere, dimension)
        lower, upper = self.sphere.bounds
        self.points = stream(kind, count, dimension, float(lower[0]), float(upper[0]))
        self.scaled = stream(kind, count, dimension, -5.0, 5.0)  # ioh's and cocoex's box
        self.ioh = self.coco = None
        with contextlib.suppress(ImportError):
            import ioh
            self.ioh = ioh
        with contextlib.suppress(ImportError):
            import cocoex
            if dimension in (2, 3, 5, 10, 20, 40):
                self.coco = cocoex
        self.round = 0

    def all(self) -> dict[str, Callable[[str], tuple[Callable[[], None], Callable[[], None]]]]:
        """name -> maker(shape) of (timed calls, clean-up)."""
        found = {"bare": self.bare, "tracked": self.tracked, "tracked + logged": self.logged}
        if self.ioh is not None:
            found["ioh bare"] = self.ioh_bare
            found["ioh logged"] = self.ioh_logged
        if self.coco is not None:
            found["cocoex bare"] = self.coco_bare
            found["cocoex observed"] = self.coco_observed
        return found

    def folder(self, name: str) -> str:
        self.round += 1
        return os.path.join(self.workdir, f"{name}-{self.dimension}-{self.kind}-{self.round}")

    def calls(self, function: Callable, shape: str, points: np.ndarray) -> Callable[[], None]:
        return singles(function, points) if shape == "single" else batches(function, points)

    def bare(self, shape: str):
        return self.calls(self.sphere, shape, self.points), lambda: None

    def tracked(self, shape: str):
        problem = tv.Problem(self.sphere)
        return self.calls(problem, shape, self.points), problem.close

    def logged(self, shape: str):
        problem = tv.Problem(self.sphere)
        problem.attach(tv.IOHLogger(self.folder("tolvarine"), "bench"))
        return self.calls(problem, shape, self.points), problem.close

    def ioh_problem(self):
        return self.ioh.get_problem(1, 1, self.dimension, self.ioh.ProblemClass.BBOB)

    def ioh_bare(self, shape: str):
        problem = self.ioh_problem()
        return self.calls(problem, shape, self.scaled), lambda: None

    def ioh_logged(self, shape: str):
        problem = self.ioh_problem()
        logger = self.ioh.logger.Analyzer(root=self.folder("ioh"), folder_name="run", algorithm_name="bench",
                                          store_positions=False)
        problem.attach_logger(logger)

        def close() -> None:
            problem.reset()
            logger.close()
        return self.calls(problem, shape, self.scaled), close

    def coco_problem(self, observer=None):
        suite = quiet(lambda: self.coco.Suite("bbob", "instances: 1",
                                              f"dimensions: {self.dimension} function_indices: 1"))
        problem = suite[0]
        if observer is not None:
            problem.observe_with(observer)
        return suite, problem

    def coco_bare(self, shape: str):
        suite, problem = self.coco_problem()
        return singles(problem, self.scaled), lambda: (problem.free(), suite)

    def coco_observed(self, shape: str):
        observer = self.coco.Observer("bbob", f"result_folder: {self.folder('cocoex')}")
        suite, problem = self.coco_problem(observer)
        # cocoex takes one point per call: a batch is 100 calls.
        return singles(problem, self.scaled), lambda: (problem.free(), observer, suite)


def fmt(value: float | None) -> str:
    return "—" if value is None or math.isinf(value) else f"{value:,.0f}"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dimensions", type=int, nargs="+", default=[2, 10, 40])
    parser.add_argument("--points", type=int, default=2000, help="points per stream (a multiple of 100)")
    args = parser.parse_args()

    print(f"ns per point, minimum of {args.rounds} interleaved rounds of {args.points} points per method")
    header = ["d", "stream", "calls", "bare", "tracked", "tracked + logged", "tracked − bare", "logged − bare",
              "logged ÷ bare", "ioh bare", "ioh logged", "logged ÷ ioh logged", "cocoex bare", "cocoex observed"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    with tempfile.TemporaryDirectory() as workdir:
        os.chdir(workdir)  # cocoex writes beside the working folder
        for dimension in args.dimensions:
            for kind in STREAMS:
                methods = Methods(dimension, kind, args.points, workdir)
                for shape in ("single", f"batch {BATCH}"):
                    best = {name: math.inf for name in methods.all()}
                    for _ in range(args.rounds):
                        for name, make in methods.all().items():
                            calls, close = make(shape)
                            best[name] = min(best[name], timed(calls, args.points))
                            close()
                    get = best.get
                    cells = [str(dimension), kind, shape, fmt(get("bare")), fmt(get("tracked")),
                             fmt(get("tracked + logged")), fmt(get("tracked") - get("bare")),
                             fmt(get("tracked + logged") - get("bare")),
                             f"{get('tracked + logged') / get('bare'):.2f}x", fmt(get("ioh bare")),
                             fmt(get("ioh logged")),
                             "—" if "ioh logged" not in best else f"{get('tracked + logged') / get('ioh logged'):.2f}x",
                             fmt(get("cocoex bare")), fmt(get("cocoex observed"))]
                    print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
