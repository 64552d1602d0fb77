"""Per-point cost of BasicF.__call__ on batches of 10,000 points, given as lists of floats and as a NumPy array."""

import random
import time

import numpy as np

from tolvarine import _tolvarine as t

BATCH = 10_000
REPEATS = 5


def per_point_ns(call, points):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        call(points)
        best = min(best, time.perf_counter() - start)
    return best / len(points) * 1e9


def main():
    rng = random.Random(1)
    names = ["Sphere", "Rastrigin", "Rosenbrock", "Schwefel", "Gallagher21", "Weierstrass"]
    dimensions = (2, 10, 40)
    print(f"ns per point, batches of {BATCH} points (best of {REPEATS})")
    print(f"{'function':<14}" + "".join(f"{f'd={d} list':>14}{f'd={d} array':>14}" for d in dimensions))
    for name in names:
        row = f"{name:<14}"
        for d in dimensions:
            f = t.BasicF(getattr(t.BasicFunctionId, name), d)
            box = f.default_domain
            points = [[rng.uniform(lo, hi) for lo, hi in zip(box.lower, box.upper, strict=True)] for _ in range(BATCH)]
            row += f"{per_point_ns(f, points):14.1f}{per_point_ns(f, np.array(points)):14.1f}"
        print(row)


if __name__ == "__main__":
    main()
