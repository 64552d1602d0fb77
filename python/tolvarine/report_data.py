"""Run logs as two data frames (polars, extra ``report``): one row per run, and the improvements of every run.

The files are those ``IOHLogger`` writes; all data files are parsed together in one vectorised pass.
"""

from __future__ import annotations

import io
import json
import os
from dataclasses import dataclass
from pathlib import Path
from typing import Any

import numpy as np

from ._optional import require
from .log_reader import COLUMNS, HEADER

_HEADER_FIRST = COLUMNS[0]


def polars() -> Any:
    """The polars module, or an error naming the extra that installs it."""
    return require("polars", "report")


@dataclass(frozen=True)
class LogTables:
    """``runs``: run_id, suite, algorithm, function_id, function_name, dimension, run, evaluations,
    best_precision, budget, target_precision. ``trace``: run_id, evaluations, best: the evaluations at which
    the run's best precision improved, with that best, sorted by run and evaluation."""

    runs: Any
    trace: Any


def _improvements(chunks: list[bytes], block_runs: list[int]) -> Any:
    """The rows of all data files, parsed in one pass, as (run_id, evaluations, precision); ``block_runs``
    gives the run of each block in file order, -1 for a block no JSON file lists (an unfinished run)."""
    pl = polars()
    schema = {"evaluations": pl.String, "precision": pl.String}
    if not chunks:
        return pl.DataFrame(schema={"run_id": pl.Int64, "evaluations": pl.Int64, "precision": pl.Float64})
    frame = pl.read_csv(io.BytesIO(b"".join(chunks)), separator=" ", has_header=False, schema=schema)
    header = (frame["evaluations"] == _HEADER_FIRST).to_numpy()
    run_ids = np.asarray(block_runs, dtype=np.int64)[np.cumsum(header) - 1]
    keep = ~header & (run_ids >= 0)
    return frame.filter(keep).select(run_id=pl.Series(run_ids[keep]),
                                     evaluations=pl.col("evaluations").cast(pl.Int64),
                                     precision=pl.col("precision").cast(pl.Float64))


def _attribute(attributes: dict[str, str], key: str, default: float) -> float:
    try:
        return float(attributes[key])
    except (KeyError, ValueError):
        return default


def read_log_tables(folder: str | os.PathLike[str]) -> LogTables:
    """Every run listed by the JSON files below ``folder``, in the order of ``read_logs``."""
    pl = polars()
    rows: dict[str, list[Any]] = {name: [] for name in (
        "run_id", "suite", "algorithm", "function_id", "function_name", "dimension", "run", "evaluations",
        "best_precision", "budget", "target_precision")}
    chunks: list[bytes] = []
    block_runs: list[int] = []
    for json_path in sorted(Path(folder).rglob("IOHprofiler_f*_DIM*.json")):
        meta = json.loads(json_path.read_text())
        attributes = {key: value for entry in meta.get("experiment_attributes", []) for key, value in entry.items()}
        for scenario in meta["scenarios"]:
            listed = scenario["runs"]
            if not listed:
                continue
            first = len(rows["run_id"])
            dimension = int(scenario["dimension"])
            budget = _attribute(attributes, "budget", max(run["evals"] for run in listed))
            for number, run in enumerate(listed, start=1):
                for name, value in (("run_id", first + number - 1), ("suite", meta["suite"]),
                                    ("algorithm", meta["algorithm"]["name"]), ("function_id", meta["function_id"]),
                                    ("function_name", meta["function_name"]), ("dimension", dimension),
                                    ("run", number), ("evaluations", run["evals"]),
                                    ("best_precision", float(run["best"]["y"])), ("budget", budget),
                                    ("target_precision", _attribute(attributes, "target_precision", 1e-8))):
                    rows[name].append(value)
            data = (json_path.parent / scenario["path"]).read_bytes()
            chunks.append(data if data.endswith(b"\n") else data + b"\n")
            blocks = data.count(HEADER)
            block_runs += [first + index if index < len(listed) else -1 for index in range(blocks)]
    runs = pl.DataFrame(rows, schema_overrides={"budget": pl.Float64, "best_precision": pl.Float64})
    trace = _improvements(chunks, block_runs)
    best = pl.col("precision").cum_min().over("run_id")
    # Only strict improvements: a best-so-far curve is fully described by them, and searches need distinct keys.
    trace = (trace.with_columns(best=best)
             .filter(pl.col("best") < pl.col("best").shift(1).over("run_id").fill_null(np.inf))
             .select("run_id", "evaluations", "best"))
    return LogTables(runs, trace)
