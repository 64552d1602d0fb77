"""Pictures (matplotlib, extra ``plot``): function landscapes, and convergence curves and ECDFs from run logs.

Every function returns a ``matplotlib.figure.Figure`` made without pyplot, so nothing here touches a GUI;
``save`` writes a figure as PNG and SVG.
"""

from __future__ import annotations

import math
import os
import textwrap
from collections import defaultdict
from collections.abc import Sequence
from pathlib import Path
from typing import Any

import numpy as np

from ._optional import require
from .log_reader import LoggedRun
from .problem import Problem

# Precisions below this are drawn at it, so that a run that hit the optimum exactly stays on a log axis.
PRECISION_FLOOR = 1e-12
# Targets of the ECDF, as precisions: 10^2 down to 10^-8, five per decade.
ECDF_TARGETS = tuple(10.0 ** exponent for exponent in np.linspace(2.0, -8.0, 51))


def _figure(width: float, height: float) -> Any:
    require("matplotlib", "plot")
    from matplotlib.figure import Figure

    return Figure(figsize=(width, height), layout="constrained")


def wrap(title: str, width: int) -> str:
    """Long labels of composed functions, broken at their separators."""
    return textwrap.fill(title.replace(";", "; ").replace("+", "+ "), width).replace("; ", ";").replace("+ ", "+")


def save(figure: Any, stem: str | os.PathLike[str], formats: Sequence[str] = ("png", "svg")) -> list[Path]:
    """Write ``figure`` as ``stem.png`` and ``stem.svg`` (or the given formats); returns the paths."""
    paths = [Path(f"{stem}.{extension}") for extension in formats]
    for path in paths:
        path.parent.mkdir(parents=True, exist_ok=True)
        figure.savefig(path, dpi=110)
    return paths


def _log_excess(problem: Problem, points: np.ndarray) -> np.ndarray:
    excess: np.ndarray = np.log10(np.maximum(problem(points) - problem.f_opt, PRECISION_FLOOR))
    return excess


def _plane(problem: Problem, first: int, second: int, lower: np.ndarray, upper: np.ndarray,
           resolution: int) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Grid of a plane through the optimum along two coordinates, and log10(f − f_opt) on it."""
    xs = np.linspace(lower[first], upper[first], resolution)
    ys = np.linspace(lower[second], upper[second], resolution)
    grid_x, grid_y = np.meshgrid(xs, ys)
    points = np.tile(problem.x_opt, (grid_x.size, 1))
    points[:, first], points[:, second] = grid_x.ravel(), grid_y.ravel()
    return grid_x, grid_y, _log_excess(problem, points).reshape(grid_x.shape)


def _zoom_box(problem: Problem, zoom: float) -> tuple[np.ndarray, np.ndarray]:
    half = zoom * (problem.upper - problem.lower) / 2.0
    return np.maximum(problem.x_opt - half, problem.lower), np.minimum(problem.x_opt + half, problem.upper)


def _draw_contour(figure: Any, axes: Any, problem: Problem, first: int, second: int,
                  plane: tuple[np.ndarray, np.ndarray, np.ndarray], title: str) -> None:
    filled = axes.contourf(*plane, levels=30, cmap="viridis")
    axes.plot(problem.x_opt[first], problem.x_opt[second], marker="*", color="red", markersize=12, linestyle="none")
    axes.set(title=title, xlabel=f"x{first + 1}", ylabel=f"x{second + 1}")
    figure.colorbar(filled, ax=axes, label="log10(f − f_opt)")


def _draw_surface(axes: Any, plane: tuple[np.ndarray, np.ndarray, np.ndarray], title: str) -> None:
    axes.plot_surface(*plane, cmap="viridis", linewidth=0)
    axes.set(title=title, xlabel="x1", ylabel="x2", zlabel="log10(f − f_opt)")


def landscape(function: Any, *, coordinates: tuple[int, int] = (1, 2), zoom: float = 0.1, resolution: int = 101,
              title: str | None = None) -> Any:
    """The landscape of a ``BasicF`` or ``BenchmarkFunction`` around its optimum, as log10(f − f_opt).

    In 2-D: contour and surface of the whole box and of a zoom (``zoom`` × the box width) around the
    optimum. In higher dimensions: the plane through the optimum along ``coordinates`` (1-based), whole
    box and zoom, and the 1-D slice through the optimum along every coordinate.
    """
    problem = Problem(function)
    first, second = (coordinate - 1 for coordinate in coordinates)
    if problem.dimension < 2:
        raise ValueError("a landscape needs a function of at least 2 dimensions")
    if not (0 <= first < problem.dimension and 0 <= second < problem.dimension and first != second):
        raise ValueError(f"coordinates must be two distinct numbers from 1 to {problem.dimension}, not {coordinates}")
    if not 0.0 < zoom <= 1.0:
        raise ValueError(f"zoom must be in (0, 1], not {zoom}")
    views = (((problem.lower, problem.upper), "whole box"), (_zoom_box(problem, zoom), f"zoom ×{1 / zoom:g}"))
    if problem.dimension == 2:
        figure = _figure(11, 9)
        grid = figure.add_gridspec(2, 2)
        for row, (box, name) in enumerate(views):
            plane = _plane(problem, 0, 1, *box, resolution)
            _draw_contour(figure, figure.add_subplot(grid[row, 0]), problem, 0, 1, plane, name)
            _draw_surface(figure.add_subplot(grid[row, 1], projection="3d"), plane, f"{name}, surface")
    else:
        columns = min(problem.dimension, 5)
        rows = math.ceil(problem.dimension / columns)
        figure = _figure(3.2 * columns, 4.2 + 2.4 * rows)
        planes, slices = figure.subfigures(2, 1, height_ratios=[4.2, 2.4 * rows])
        for axes, (box, name) in zip(planes.subplots(1, 2), views, strict=True):
            plane = _plane(problem, first, second, *box, resolution)
            _draw_contour(planes, axes, problem, first, second, plane, f"plane through the optimum, {name}")
        for coordinate, axes in enumerate(slices.subplots(rows, columns, squeeze=False).ravel()):
            if coordinate >= problem.dimension:
                axes.set_visible(False)
                continue
            xs = np.linspace(problem.lower[coordinate], problem.upper[coordinate], resolution)
            points = np.tile(problem.x_opt, (resolution, 1))
            points[:, coordinate] = xs
            axes.plot(xs, _log_excess(problem, points), linewidth=1)
            axes.axvline(problem.x_opt[coordinate], color="red", linewidth=0.8)
            axes.set_title(f"along x{coordinate + 1}", fontsize=9)
    figure.suptitle(wrap(title or f"{problem.name} (d = {problem.dimension})", 120), fontsize=10)
    return figure


def best_so_far(run: LoggedRun, evaluations: np.ndarray) -> np.ndarray:
    """The run's best precision after each of ``evaluations`` (NaN before its first evaluation)."""
    best = np.minimum.accumulate(run.trace_precisions)
    positions = np.searchsorted(run.trace_evaluations, evaluations, side="right") - 1
    return np.where(positions >= 0, best[np.maximum(positions, 0)], np.nan)


def _by_algorithm(runs: Sequence[LoggedRun]) -> dict[str, list[LoggedRun]]:
    groups: dict[str, list[LoggedRun]] = defaultdict(list)
    for run in runs:
        groups[run.algorithm].append(run)
    return dict(sorted(groups.items()))


def draw_convergence(axes: Any, evaluations: np.ndarray, curves: dict[str, np.ndarray],
                     targets: Sequence[float] = (), colors: dict[str, str] | None = None) -> None:
    """Median (line) and interquartile range (band) of best-so-far curves, one array of runs × ``evaluations``
    per optimiser; the easiest and hardest of ``targets`` as dotted lines."""
    for algorithm, runs in curves.items():
        values = np.maximum(runs, PRECISION_FLOOR)
        # nanquantile is several times slower; NaN only marks points before a run's first evaluation.
        quantile = np.nanquantile if np.isnan(values).any() else np.quantile
        lower, median, upper = quantile(values, [0.25, 0.5, 0.75], axis=0)
        line, = axes.plot(evaluations, median, label=f"{algorithm} ({len(runs)} runs)",
                          color=(colors or {}).get(algorithm))
        axes.fill_between(evaluations, lower, upper, color=line.get_color(), alpha=0.2, linewidth=0)
    for target in (max(targets), min(targets)) if len(targets) else ():
        axes.axhline(target, color="grey", linestyle=":", linewidth=1)
    axes.set(xscale="log", yscale="log", xlabel="evaluations", ylabel="best f − f_opt")
    axes.grid(True, which="major", alpha=0.3)


def convergence(runs: Sequence[LoggedRun], title: str | None = None) -> Any:
    """Best-so-far precision against evaluations, median and interquartile range over the runs of each optimiser."""
    if not runs:
        raise ValueError("no runs to plot")
    figure = _figure(6.4, 4.4)
    axes = figure.add_subplot()
    longest = max(run.evaluations for run in runs)
    evaluations = np.unique(np.geomspace(1, longest, 200).round().astype(np.int64))
    draw_convergence(axes, evaluations, {algorithm: np.array([best_so_far(run, evaluations) for run in group])
                                         for algorithm, group in _by_algorithm(runs).items()})
    axes.set_title(wrap(title or f"{runs[0].function_name} (d = {runs[0].dimension})", 70), fontsize=9)
    axes.legend(fontsize=8, title="median, interquartile range", title_fontsize=8)
    return figure


def hitting_times(run: LoggedRun, targets: Sequence[float] = ECDF_TARGETS) -> np.ndarray:
    """The first evaluation at which the run's best precision reached each target (inf where it never did)."""
    best = np.minimum.accumulate(run.trace_precisions)
    times = np.full(len(targets), np.inf)
    for index, target in enumerate(targets):
        reached = np.flatnonzero(best <= target)
        if len(reached):
            times[index] = run.trace_evaluations[reached[0]]
    return times


def draw_ecdf(axes: Any, times: dict[str, np.ndarray], end: float, labels: dict[str, str] | None = None,
              colors: dict[str, str] | None = None) -> None:
    """Share of (run, target) pairs reached against time, one step curve per optimiser from its runtimes
    (inf for pairs never reached), continued flat up to ``end``."""
    for algorithm, values in times.items():
        reached = np.sort(values[np.isfinite(values)])
        shares = np.arange(1, len(reached) + 1) / max(len(values), 1)
        axes.step(np.concatenate(([reached[0] if len(reached) else 1.0], reached, [end])),
                  np.concatenate(([0.0], shares, [shares[-1] if len(shares) else 0.0])), where="post",
                  label=(labels or {}).get(algorithm, algorithm), color=(colors or {}).get(algorithm))
    axes.set(xscale="log", ylim=(0.0, 1.0))
    axes.grid(True, alpha=0.3)


def ecdf(runs: Sequence[LoggedRun], title: str | None = None, targets: Sequence[float] = ECDF_TARGETS) -> Any:
    """Share of (run, target) pairs reached against evaluations / dimension, per optimiser, over all functions."""
    if not runs:
        raise ValueError("no runs to plot")
    figure = _figure(6.4, 4.4)
    axes = figure.add_subplot()
    groups = _by_algorithm(runs)
    draw_ecdf(axes, {algorithm: np.concatenate([hitting_times(run, targets) / run.dimension for run in group])
                     for algorithm, group in groups.items()},
              max(run.evaluations / run.dimension for run in runs),
              {algorithm: f"{algorithm} ({len({run.member for run in group})} functions)"
               for algorithm, group in groups.items()})
    axes.set(xlim=(min(1.0 / run.dimension for run in runs), None), xlabel="evaluations / dimension",
             ylabel="share of (run, target) pairs reached",
             title=title or f"targets 1e2 to 1e-8, d = {runs[0].dimension}")
    axes.legend(fontsize=8)
    return figure
