"""Rankings with significance (scipy.stats, extra ``report``).

Per function: optimisers ordered by their median best precision at the full budget (precisions below the
hardest target count as equal), ties broken by the median runtime to the hardest target every optimiser
reached at least once (the hardest common target); pairwise two-sided Mann–Whitney U tests on both measures,
Holm-corrected over the pairs of the function. An optimiser is "not worse than best" on a function when no
corrected test finds it worse than the best one. Across the functions of a dimension: mean rank, a Friedman
test (a Wilcoxon signed-rank test for two optimisers), and pairwise Wilcoxon signed-rank tests on the ranks,
Holm-corrected, as post-hoc test.
"""

from __future__ import annotations

import itertools
import warnings
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

import numpy as np

from ._optional import require
from .report_data import polars
from .report_measures import FULL_BUDGET, FUNCTION_KEY

ALPHA = 0.05
PRECISION = "precision at full budget"
RUNTIME = "runtime to hardest common target"


def holm(p_values: Sequence[float]) -> np.ndarray:
    """Holm's step-down adjustment of p-values (NaN stays NaN and is not counted)."""
    p = np.asarray(p_values, dtype=float)
    adjusted = np.full(p.shape, np.nan)
    finite = np.flatnonzero(~np.isnan(p))
    order = finite[np.argsort(p[finite], kind="stable")]
    m = len(order)
    running = 0.0
    for position, index in enumerate(order):
        running = max(running, min(1.0, (m - position) * p[index]))
        adjusted[index] = running
    return adjusted


def _quietly(test: Callable[..., Any], *samples: Any, **options: Any) -> float:
    """A test's p-value; 1 where the samples cannot differ (all values equal), NaN where the test cannot run."""
    if all(np.array_equal(np.asarray(samples[0]), np.asarray(sample)) for sample in samples) or len(
            np.unique(np.concatenate([np.asarray(sample, dtype=float) for sample in samples]))) == 1:
        return 1.0
    with warnings.catch_warnings():
        # Notes about falling back from exact to approximate p-values say nothing the table does not.
        warnings.simplefilter("ignore")
        try:
            return float(test(*samples, **options).pvalue)
        except ValueError:
            return float("nan")


@dataclass(frozen=True)
class Ranking:
    """``functions``: per function and optimiser its rank, medians and verdicts. ``pairwise``: the
    Mann–Whitney U tests per function. ``summary``: per dimension and optimiser the counts and mean rank.
    ``omnibus``: per dimension the Friedman (or Wilcoxon) test. ``posthoc``: per dimension the pairwise
    Wilcoxon signed-rank tests on ranks."""

    functions: Any
    pairwise: Any
    summary: Any
    omnibus: Any
    posthoc: Any


def _function_verdicts(key: tuple[Any, ...], by_algorithm: dict[str, dict[str, np.ndarray]], hardest: float,
                       solved_at: float) -> tuple[list[tuple[Any, ...]], list[tuple[Any, ...]]]:
    stats = require("scipy.stats", "report")
    algorithms = sorted(by_algorithm)
    precisions = {name: np.maximum(data["precision"], hardest) for name, data in by_algorithm.items()}
    common = min((int(data["reached_index"].max()) for data in by_algorithm.values()), default=-1)
    runtimes = {name: data["runtimes"][:, common] if common >= 0 else np.full(len(data["precision"]), np.inf)
                for name, data in by_algorithm.items()}
    medians = {name: (float(np.median(precisions[name])), float(np.median(runtimes[name]))) for name in algorithms}
    best = min(algorithms, key=lambda name: medians[name])
    measures = [(PRECISION, precisions)] + ([(RUNTIME, runtimes)] if common >= 0 else [])
    tests = []
    worse = set()
    for measure, samples in measures:
        pairs = list(itertools.combinations(algorithms, 2))
        p = [_quietly(stats.mannwhitneyu, samples[a], samples[b], alternative="two-sided") for a, b in pairs]
        for (a, b), raw, adjusted in zip(pairs, p, holm(p)):
            median_a, median_b = float(np.median(samples[a])), float(np.median(samples[b]))
            tests.append((*key, measure, a, b, median_a, median_b, raw, float(adjusted)))
            loser = a if median_a > median_b else b
            if adjusted < ALPHA and best in (a, b) and median_a != median_b and loser != best:
                worse.add(loser)
    # Equal medians on both measures share a rank.
    levels = {value: level for level, value in enumerate(sorted(set(medians.values())))}
    ranks = stats.rankdata([levels[medians[name]] for name in algorithms])
    verdicts = [(*key, name, float(rank), *medians[name], medians[name] == medians[best], name not in worse,
                 bool(np.any(by_algorithm[name]["precision"] <= solved_at)))
                for name, rank in zip(algorithms, ranks)]
    return verdicts, tests


def _across_functions(verdicts: Any) -> tuple[list[tuple[Any, ...]], list[tuple[Any, ...]]]:
    """Friedman (or Wilcoxon) and post-hoc tests per dimension on the per-function ranks."""
    stats = require("scipy.stats", "report")
    omnibus, posthoc = [], []
    for (dimension,), frame in verdicts.group_by("dimension", maintain_order=True):
        table = frame.pivot(on="algorithm", index=["suite", "function_id"], values="rank").drop_nulls()
        algorithms = sorted(set(table.columns) - {"suite", "function_id"})
        columns = [table[name].to_numpy() for name in algorithms]
        if len(algorithms) < 2 or len(table) < 2:
            continue
        if len(algorithms) == 2:
            name, p = "Wilcoxon signed-rank", _quietly(stats.wilcoxon, *columns)
        else:
            name, p = "Friedman", _quietly(stats.friedmanchisquare, *columns)
        omnibus.append((dimension, name, len(table), len(algorithms), p))
        pairs = list(itertools.combinations(range(len(algorithms)), 2))
        raw = [_quietly(stats.wilcoxon, columns[a], columns[b]) for a, b in pairs]
        for (a, b), p_raw, p_holm in zip(pairs, raw, holm(raw)):
            posthoc.append((dimension, algorithms[a], algorithms[b], float(np.mean(columns[a])),
                            float(np.mean(columns[b])), p_raw, float(p_holm)))
    return omnibus, posthoc


def rank(tables: Any, targets: Any, hits: Any, at_budgets: Any) -> Ranking:
    """Rankings of the optimisers of ``tables`` with the runtimes ``hits`` and the precisions ``at_budgets``."""
    pl = polars()
    runs = tables.runs
    full = (at_budgets.filter(pl.col("budget_name") == FULL_BUDGET).select("run_id", "precision"))
    hardest = targets.group_by(*FUNCTION_KEY).agg(hardest=pl.col("target").min())
    matrix = hits.sort("run_id", "target_index").group_by("run_id", maintain_order=True).agg(
        runtimes=pl.col("runtime"))
    joined = (runs.select("run_id", *FUNCTION_KEY, "algorithm", "target_precision")
              .join(full, on="run_id").join(matrix, on="run_id").join(hardest, on=list(FUNCTION_KEY))
              .sort(*FUNCTION_KEY, "algorithm", "run_id"))
    verdict_rows, test_rows = [], []
    for key, frame in joined.group_by(*FUNCTION_KEY, maintain_order=True):
        by_algorithm = {}
        for (algorithm,), runs_of in frame.group_by("algorithm", maintain_order=True):
            times = np.array(runs_of["runtimes"].to_list(), dtype=float)
            reached = np.isfinite(times).any(axis=0)
            by_algorithm[algorithm] = {"precision": runs_of["precision"].to_numpy(), "runtimes": times,
                                       "reached_index": np.flatnonzero(reached).max(initial=-1)}
        verdicts, tests = _function_verdicts(key, by_algorithm, float(frame["hardest"][0]),
                                             float(frame["target_precision"].min()))
        verdict_rows += verdicts
        test_rows += tests
    functions = pl.DataFrame(verdict_rows, orient="row", schema={
        "suite": pl.String, "dimension": pl.Int64, "function_id": pl.Int64, "algorithm": pl.String,
        "rank": pl.Float64, "median_precision": pl.Float64, "median_runtime": pl.Float64, "best": pl.Boolean,
        "not_worse_than_best": pl.Boolean, "solved": pl.Boolean})
    pairwise = pl.DataFrame(test_rows, orient="row", schema={
        "suite": pl.String, "dimension": pl.Int64, "function_id": pl.Int64, "measure": pl.String,
        "algorithm_a": pl.String, "algorithm_b": pl.String, "median_a": pl.Float64, "median_b": pl.Float64,
        "p_value": pl.Float64, "p_holm": pl.Float64})
    summary = (functions.group_by("dimension", "algorithm")
               .agg(functions=pl.len(), solved=pl.col("solved").sum(), best=pl.col("best").sum(),
                    not_worse_than_best=pl.col("not_worse_than_best").sum(), mean_rank=pl.col("rank").mean())
               .sort("dimension", "mean_rank", "algorithm"))
    omnibus, posthoc = _across_functions(functions)
    return Ranking(functions, pairwise, summary,
                   pl.DataFrame(omnibus, orient="row", schema={
                       "dimension": pl.Int64, "test": pl.String, "functions": pl.Int64, "optimisers": pl.Int64,
                       "p_value": pl.Float64}),
                   pl.DataFrame(posthoc, orient="row", schema={
                       "dimension": pl.Int64, "algorithm_a": pl.String, "algorithm_b": pl.String,
                       "mean_rank_a": pl.Float64, "mean_rank_b": pl.Float64, "p_value": pl.Float64,
                       "p_holm": pl.Float64}))
