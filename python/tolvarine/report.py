"""A report of a folder of run logs: ``index.html`` with ECDFs, convergence curves and a table per function."""

from __future__ import annotations

import html
import math
import os
from collections import defaultdict
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from . import plots
from ._progress import progress_bar
from .log_reader import LoggedRun, read_logs

DEFAULT_TARGET_PRECISION = 1e-8


@dataclass(frozen=True)
class Summary:
    """The runs of one optimiser on one function at one dimension, in numbers."""

    runs: int
    successes: int
    median_precision: float
    expected_running_time: float

    @classmethod
    def of(cls, runs: list[LoggedRun]) -> Summary:
        """Successes reach the target precision the runs were logged with; the expected running time is the
        evaluations of all runs (up to the hit for a success) divided by the successes."""
        target = float(runs[0].attributes.get("target_precision", DEFAULT_TARGET_PRECISION))
        hits = [plots.hitting_times(run, [target])[0] for run in runs]
        successes = sum(math.isfinite(hit) for hit in hits)
        spent = sum(hit if math.isfinite(hit) else run.evaluations for hit, run in zip(hits, runs))
        return cls(len(runs), successes, float(np.median([run.best_precision for run in runs])),
                   spent / successes if successes else math.inf)


_STYLE = """
body { font-family: sans-serif; margin: 2em; color: #222; }
table { border-collapse: collapse; margin: 1em 0 2em; font-size: 90%; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: right; }
td.label { text-align: left; font-family: monospace; font-size: 85%; max-width: 32em; overflow-wrap: anywhere; }
td.best { font-weight: bold; background: #eef6ee; }
.figures { display: flex; flex-wrap: wrap; gap: 1em; }
.figures img { width: 420px; border: 1px solid #eee; }
"""


def _figure_html(stem: str, alt: str) -> str:
    return (f'<a href="{html.escape(stem)}.svg"><img src="{html.escape(stem)}.png" alt="{html.escape(alt)}" '
            f'loading="lazy"></a>')


def _number(value: float) -> str:
    return "∞" if math.isinf(value) else f"{value:.3g}"


def _table(functions: dict[int, dict[str, list[LoggedRun]]], algorithms: list[str]) -> str:
    header = "".join(f"<th colspan=3>{html.escape(name)}</th>" for name in algorithms)
    columns = "".join("<th>solved</th><th>median f − f_opt</th><th>ERT</th>" for _ in algorithms)
    rows = []
    for function_id, by_algorithm in sorted(functions.items()):
        label = next(iter(by_algorithm.values()))[0].function_name
        summaries = {name: Summary.of(runs) for name, runs in by_algorithm.items()}
        best = min((summary.median_precision for summary in summaries.values()), default=math.nan)
        cells = []
        for name in algorithms:
            summary = summaries.get(name)
            if summary is None:
                cells.append("<td></td><td></td><td></td>")
                continue
            marked = ' class="best"' if summary.median_precision == best else ""
            cells.append(f"<td>{summary.successes}/{summary.runs}</td><td{marked}>"
                         f"{_number(summary.median_precision)}</td><td>{_number(summary.expected_running_time)}</td>")
        rows.append(f'<tr><td>{function_id}</td><td class="label">{html.escape(label)}</td>{"".join(cells)}</tr>')
    return (f"<table><tr><th rowspan=2>f</th><th rowspan=2>function</th>{header}</tr><tr>{columns}</tr>"
            + "".join(rows) + "</table>")


def _draw(job: tuple[str, list[LoggedRun], str, Path]) -> None:
    """Draw and save one figure (in a worker process)."""
    kind, runs, title, stem = job
    figure = plots.ecdf(runs, title=title) if kind == "ecdf" else plots.convergence(runs, title=title)
    plots.save(figure, stem)


def write_report(logs: str | os.PathLike[str], out: str | os.PathLike[str] | None = None, *,
                 workers: int | None = None, progress: bool | None = None) -> Path:
    """Read every run below ``logs`` and write ``index.html`` with its figures (PNG and SVG) into ``out``
    (default ``logs/report``), drawing them in ``workers`` processes (all cores by default); returns the
    path of ``index.html``."""
    runs = read_logs(logs)
    if not runs:
        raise ValueError(f"no run logs (IOHprofiler_f*_DIM*.json) below {logs}")
    folder = Path(out) if out is not None else Path(logs) / "report"
    groups: dict[tuple[str, int], dict[int, dict[str, list[LoggedRun]]]] = defaultdict(
        lambda: defaultdict(lambda: defaultdict(list)))
    for run in runs:
        groups[run.suite, run.dimension][run.function_id][run.algorithm].append(run)
    algorithms = sorted({run.algorithm for run in runs})
    jobs: list[tuple[str, list[LoggedRun], str, Path]] = []
    sections = []
    for (suite, dimension), functions in sorted(groups.items()):
        name = f"{suite}_d{dimension}"
        group_runs = [run for by_algorithm in functions.values() for runs in by_algorithm.values() for run in runs]
        jobs.append(("ecdf", group_runs, f"{suite}, d = {dimension}: targets 1e2 to 1e-8", folder / f"ecdf_{name}"))
        curves = []
        for function_id, by_algorithm in sorted(functions.items()):
            stem = f"convergence_{name}_f{function_id}"
            function_runs = [run for runs in by_algorithm.values() for run in runs]
            jobs.append(("convergence", function_runs, f"f{function_id} {function_runs[0].function_name}",
                         folder / stem))
            curves.append(_figure_html(stem, f"convergence on f{function_id}"))
        sections.append(
            f"<h2>{html.escape(suite)}, dimension {dimension}</h2>"
            f'<div class="figures">{_figure_html(f"ecdf_{name}", f"ECDF of {suite} at dimension {dimension}")}</div>'
            f"{_table(functions, algorithms)}"
            f'<h3>Convergence</h3><div class="figures">{"".join(curves)}</div>')
    bar = progress_bar(len(jobs), progress, "figure")
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for _ in pool.map(_draw, jobs):
            if bar is not None:
                bar.update()
    if bar is not None:
        bar.close()
    index = folder / "index.html"
    index.write_text(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tolvarine report</title>"
        f"<style>{_STYLE}</style></head><body><h1>Tolvarine report</h1>"
        f"<p>{len(runs)} runs of {', '.join(html.escape(name) for name in algorithms)} read from "
        f"{html.escape(str(Path(logs)))}. Solved: runs that reached the target precision; ERT: evaluations of "
        "all runs divided by the number solved. Click a figure for its SVG.</p>"
        + "".join(sections) + "</body></html>\n")
    return index
