"""Cost of tracking and logging, side by side with ioh and cocoex.

Sphere at each dimension, called bare, through a tracked problem, and through a tracked problem with a logger
attached; ioh's BBOB f1 bare and with an attached logger (`ioh.logger.Analyzer`); cocoex's bbob f1 bare and
observed (`cocoex.Observer`). One point per call and batches of 100 (cocoex takes one point per call, so its
batch is 100 calls), on a fixed point (nothing improves after the first call) and on a random-search stream
(uniform points of the box). Each method makes one run that goes through the stream chunk by chunk, the
methods taking turns chunk after chunk; the table shows the fastest chunk per method (the machine may be
shared) in ns per point, and what tracking and logging add to the bare call. ioh and cocoex come with the
`bench` extra; without them their columns show a dash.

    python bench/bench_problem.py [--chunks 30] [--dimensions 2 10 40]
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
# Points per call, and calls per timed chunk.
SHAPES = {"single": (1, 500), f"batch {BATCH}": (BATCH, 50)}
STREAMS = ("fixed", "random")


def stream(kind: str, count: int, dimension: int, lower: float, upper: float) -> np.ndarray:
    if kind == "fixed":
        return np.full((count, dimension), 0.5 * (lower + upper) + 0.25 * (upper - lower))
    return np.random.default_rng(7).uniform(lower, upper, size=(count, dimension))


class Method:
    """One way of evaluating: a callable on one run, whether it takes a batch at once, and how to end the run."""

    def __init__(self, call: Callable, own_box: bool, batches: bool = True,
                 close: Callable[[], object] = lambda: None) -> None:
        self.call, self.own_box, self.batches, self.close = call, own_box, batches, close

    def ns_per_point(self, chunk: np.ndarray, size: int) -> float:
        # Arguments made beforehand, as an optimiser hands them over.
        arguments = list(chunk.reshape(-1, size, chunk.shape[1]) if size > 1 and self.batches else chunk)
        call = self.call
        call(arguments[0])  # untimed, as what ran before may leave the processor slow for a few calls
        start = time.perf_counter()
        for argument in arguments:
            call(argument)
        return (time.perf_counter() - start) / len(chunk) * 1e9


def methods(dimension: int, workdir: str) -> dict[str, Method]:
    sphere = tv.BasicF(tv.Sphere, dimension)
    tracked = tv.Problem(sphere)
    logged = tv.Problem(sphere)
    logged.attach(tv.IOHLogger(os.path.join(workdir, "tolvarine"), "bench", on_existing="append"))
    found = {"bare": Method(sphere, True), "tracked": Method(tracked, True, close=tracked.close),
             "tracked + logged": Method(logged, True, close=logged.close)}
    with contextlib.suppress(ImportError):
        import ioh

        bare = ioh.get_problem(1, 1, dimension, ioh.ProblemClass.BBOB)
        observed = ioh.get_problem(1, 1, dimension, ioh.ProblemClass.BBOB)
        logger = ioh.logger.Analyzer(root=workdir, folder_name="ioh", algorithm_name="bench", store_positions=False)
        observed.attach_logger(logger)

        def end_ioh() -> None:
            observed.reset()
            logger.close()

        found["ioh bare"] = Method(bare, False)
        found["ioh logged"] = Method(observed, False, close=end_ioh)
    with contextlib.suppress(ImportError):
        import cocoex

        if dimension in (2, 3, 5, 10, 20, 40):
            options = f"dimensions: {dimension} function_indices: 1"
            suites = [quiet(lambda: cocoex.Suite("bbob", "instances: 1", options)) for _ in range(2)]
            # Relative: cocoex writes below the working folder.
            observer = quiet(lambda: cocoex.Observer("bbob", "result_folder: cocoex"))
            bare_c, observed_c = suites[0][0], suites[1][0]
            observed_c.observe_with(observer)
            found["cocoex bare"] = Method(bare_c, False, batches=False, close=bare_c.free)
            found["cocoex observed"] = Method(observed_c, False, batches=False,
                                              close=lambda: quiet(observed_c.free))
    return found


def fmt(value: float | None) -> str:
    return "—" if value is None or math.isinf(value) else f"{value:,.0f}"


def ratio(value: float, base: float | None) -> str:
    return "—" if base is None else f"{value / base:.2f}x"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--chunks", type=int, default=30, help="timed chunks per method (the minimum is shown)")
    parser.add_argument("--dimensions", type=int, nargs="+", default=[2, 10, 40])
    args = parser.parse_args()

    print(f"ns per point: fastest of {args.chunks} chunks per method (500 single points or 50 batches each)")
    header = ["d", "stream", "calls", "bare", "tracked", "tracked + logged", "tracked − bare", "logged − bare",
              "logged ÷ bare", "ioh bare", "ioh logged", "logged ÷ ioh logged", "cocoex bare", "cocoex observed"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    with tempfile.TemporaryDirectory() as workdir:
        os.chdir(workdir)  # cocoex writes below the working folder
        for dimension in args.dimensions:
            lower, upper = (float(bound[0]) for bound in tv.BasicF(tv.Sphere, dimension).bounds)
            for kind in STREAMS:
                for shape, (size, calls) in SHAPES.items():
                    chunk = calls * size
                    own = stream(kind, args.chunks * chunk, dimension, lower, upper)
                    theirs = stream(kind, args.chunks * chunk, dimension, -5.0, 5.0)  # ioh's and cocoex's box
                    with tempfile.TemporaryDirectory(dir=workdir) as folder:
                        found = methods(dimension, folder)
                        best = dict.fromkeys(found, math.inf)
                        order = np.random.default_rng(dimension)
                        for part in range(args.chunks):
                            window = slice(part * chunk, (part + 1) * chunk)
                            # Shuffled: a method timed right after cocoex's code runs slower for a while.
                            for name in order.permutation(list(found)):
                                method = found[name]
                                points = own[window] if method.own_box else theirs[window]
                                best[name] = min(best[name], method.ns_per_point(points, size))
                        for method in found.values():
                            method.close()
                    logged = best["tracked + logged"]
                    cells = [str(dimension), kind, shape, fmt(best["bare"]), fmt(best["tracked"]), fmt(logged),
                             fmt(best["tracked"] - best["bare"]), fmt(logged - best["bare"]),
                             ratio(logged, best["bare"]), fmt(best.get("ioh bare")), fmt(best.get("ioh logged")),
                             ratio(logged, best.get("ioh logged")), fmt(best.get("cocoex bare")),
                             fmt(best.get("cocoex observed"))]
                    print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
