"""What a report measures, as data frames: runtimes to targets (fixed target) and precisions at budgets (fixed budget).

A runtime is the first evaluation at which a run's best precision reached a target (infinite if it never did);
the expected running time (ERT) of a target is the evaluations of all runs, each counted up to its hit,
divided by the runs that hit it.
"""

from __future__ import annotations

from typing import Any

import numpy as np

from .report_data import LogTables, polars

FUNCTION_KEY = ("suite", "dimension", "function_id")
# Budgets of the fixed-budget view, as multiples of the dimension; the full budget of the runs comes last.
BUDGET_MULTIPLES = (10, 100)
FULL_BUDGET = "full budget"


def runtimes(tables: LogTables, targets: Any) -> Any:
    """One row per run and target: run_id, target_index, target, runtime (inf where never reached)."""
    pl = polars()
    wanted = (tables.runs.select("run_id", *FUNCTION_KEY).join(targets, on=list(FUNCTION_KEY))
              .select("run_id", "target_index", "target", key=-pl.col("target"))
              .sort("run_id", "key"))
    # Best precisions fall along a run, so their negatives rise: the first one at or above -target is the hit.
    improvements = tables.trace.select("run_id", "evaluations", key=-pl.col("best")).sort("run_id", "key")
    hits = wanted.join_asof(improvements, on="key", by="run_id", strategy="forward", check_sortedness=False)
    return hits.select("run_id", "target_index", "target",
                       runtime=pl.col("evaluations").cast(pl.Float64).fill_null(np.inf))


def expected_running_times(tables: LogTables, hits: Any) -> Any:
    """Per function, optimiser and target: runs, successes, success_rate and ert."""
    pl = polars()
    reached = pl.col("runtime").is_finite()
    return (hits.join(tables.runs.select("run_id", *FUNCTION_KEY, "algorithm", "evaluations"), on="run_id")
            .group_by(*FUNCTION_KEY, "algorithm", "target_index", "target")
            .agg(runs=pl.len(), successes=reached.sum(),
                 spent=pl.when(reached).then(pl.col("runtime")).otherwise(pl.col("evaluations")).sum())
            .with_columns(success_rate=pl.col("successes") / pl.col("runs"),
                          ert=pl.when(pl.col("successes") > 0).then(pl.col("spent") / pl.col("successes"))
                          .otherwise(np.inf))
            .drop("spent")
            .sort(*FUNCTION_KEY, "algorithm", "target_index"))


def budgets_of(dimension: int, full: float) -> list[tuple[str, float]]:
    """The budgets of the fixed-budget view at ``dimension``: 10·d and 100·d where below the full budget."""
    chosen = [(f"{multiple}·d", float(multiple * dimension)) for multiple in BUDGET_MULTIPLES
              if multiple * dimension < full]
    return [*chosen, (FULL_BUDGET, full)]


def precisions_at_budgets(tables: LogTables) -> Any:
    """One row per run and budget: run_id, budget_name, budget, precision (the best reached within it)."""
    pl = polars()
    rows = [(run_id, name, value)
            for run_id, dimension, full in tables.runs.select("run_id", "dimension", "budget").iter_rows()
            for name, value in budgets_of(dimension, full)]
    wanted = pl.DataFrame(rows, schema={"run_id": pl.Int64, "budget_name": pl.String, "budget": pl.Float64},
                          orient="row").sort("run_id", "budget")
    improvements = tables.trace.select("run_id", budget=pl.col("evaluations").cast(pl.Float64),
                                       precision="best").sort("run_id", "budget")
    reached = wanted.join_asof(improvements, on="budget", by="run_id", strategy="backward", check_sortedness=False)
    return reached.with_columns(pl.col("precision").fill_null(np.inf))


def fixed_budget_summary(tables: LogTables, at_budgets: Any) -> Any:
    """Per function, optimiser and budget: median, first and third quartile of the best precision."""
    pl = polars()
    return (at_budgets.join(tables.runs.select("run_id", *FUNCTION_KEY, "algorithm"), on="run_id")
            .group_by(*FUNCTION_KEY, "algorithm", "budget_name")
            .agg(budget=pl.col("budget").max(), runs=pl.len(),
                 q1=pl.col("precision").quantile(0.25, "linear"), median=pl.col("precision").median(),
                 q3=pl.col("precision").quantile(0.75, "linear"))
            .sort(*FUNCTION_KEY, "algorithm", "budget"))
