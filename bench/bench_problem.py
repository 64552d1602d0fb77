"""Cost of tracking: a cheap basic function and a composed suite member called directly and through a tracked
problem (with and without a logger), one point per call and in batches, side by side. Minima of several repeats;
ratios to the direct call."""

import tempfile
import time

import numpy as np

import tolvarine as tv

REPEATS = 7
SINGLE_CALLS = 2_000
BATCH = 1_000
BATCH_CALLS = 20


def best_seconds(work):
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def compare(title, function):
    rng = np.random.default_rng(1)
    points = rng.uniform(-100, 100, size=(BATCH_CALLS * BATCH, 10))
    single = points[:SINGLE_CALLS]
    batches = points.reshape(BATCH_CALLS, BATCH, 10)
    with tempfile.TemporaryDirectory() as folder:
        logged = tv.Problem(function)
        logged.attach(tv.IOHLogger(folder, "bench"))
        callers = {"direct": lambda x: function(x), "problem": tv.Problem(function), "problem + logger": logged}
        print(f"\nns per point, {title} at d = 10 (best of {REPEATS})")
        print(f"{'caller':<18}{'one point':>12}{'ratio':>8}{f'batch {BATCH}':>14}{'ratio':>8}")
        base = None
        for name, call in callers.items():
            one = best_seconds(lambda: [call(point if name != "direct" else [point]) for point in single])
            many = best_seconds(lambda: [call(batch) for batch in batches])
            per_one, per_many = one / SINGLE_CALLS * 1e9, many / (BATCH_CALLS * BATCH) * 1e9
            base = base or (per_one, per_many)
            print(f"{name:<18}{per_one:12.0f}{per_one / base[0]:8.2f}{per_many:14.0f}{per_many / base[1]:8.2f}")
        logged.close()


def main():
    compare("Sphere", tv.BasicF(tv.Sphere, 10))
    compare("member 35 of 2025_v1", tv.SuiteSource.parse("2025_v1").function(10, 35))


if __name__ == "__main__":
    main()
