"""The figures of a report, each described by a small picklable job and drawn in a worker process.

Jobs carry arrays only (no run objects), so shipping them to workers costs little; each figure is one PNG
sized to be read at the width the page shows it, and shown full size when clicked.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np

from . import plots

DPI = 100
# Width of a figure on the page, in inches at DPI: the page shows figures at this size or at full width.
PANEL_WIDTH = 4.2
PANEL_HEIGHT = 3.3


@dataclass(frozen=True)
class FigureJob:
    """One figure: its kind (a function of this module), where it goes and what it shows."""

    kind: str
    path: Path
    title: str
    panels: list[tuple[str, Any]] = field(default_factory=list)
    options: dict[str, Any] = field(default_factory=dict)


def _grid(job: FigureJob, columns: int) -> tuple[Any, list[Any]]:
    from matplotlib.figure import Figure

    rows = math.ceil(len(job.panels) / columns)
    figure = Figure(figsize=(PANEL_WIDTH * columns, PANEL_HEIGHT * rows + 0.5), layout="constrained")
    axes = figure.subplots(rows, columns, squeeze=False).ravel()
    for unused in axes[len(job.panels):]:
        unused.set_visible(False)
    figure.suptitle(job.title, fontsize=11)
    return figure, list(axes[:len(job.panels)])


def _legend_below(figure: Any, axes: list[Any]) -> None:
    """One legend for all panels (the same optimiser has the same colour in each)."""
    entries: dict[str, Any] = {}
    for panel in axes:
        for handle, label in zip(*panel.get_legend_handles_labels()):
            entries.setdefault(label, handle)
    if entries:
        figure.legend(list(entries.values()), list(entries), loc="outside lower center",
                      ncols=min(len(entries), 4), fontsize=9)


def ecdf_grid(job: FigureJob) -> Any:
    """Panels of runtime ECDFs: (title, {optimiser: runtimes / d}) with the budget / d in the options."""
    figure, axes = _grid(job, min(len(job.panels), 3))
    for panel, (title, times) in zip(axes, job.panels):
        plots.draw_ecdf(panel, times, job.options["end"], colors=job.options["colors"])
        panel.set(xlim=(job.options["start"], job.options["end"] * 1.05), xlabel="evaluations / dimension",
                  ylabel="(run, target) pairs reached")
        panel.set_title(title, fontsize=10)
    _legend_below(figure, axes)
    return figure


def fixed_budget_grid(job: FigureJob) -> Any:
    """Panels per budget: ECDF over (function, run) of the best precision placed on the function's targets."""
    figure, axes = _grid(job, min(len(job.panels), 3))
    for panel, (title, values) in zip(axes, job.panels):
        for algorithm, placed in values.items():
            ordered = np.sort(placed)
            shares = np.arange(1, len(ordered) + 1) / len(ordered)
            panel.step(np.concatenate(([0.0], ordered, [1.0])), np.concatenate(([0.0], shares, [1.0])),
                       where="post", label=algorithm, color=job.options["colors"].get(algorithm))
        panel.set(xlim=(0.0, 1.0), ylim=(0.0, 1.0), xlabel="precision on the targets (0: hardest, 1: easiest)",
                  ylabel="(function, run) pairs at or below")
        panel.set_title(title, fontsize=10)
        panel.grid(True, alpha=0.3)
    _legend_below(figure, axes)
    return figure


def function_figure(job: FigureJob) -> Any:
    """One function: convergence (median, interquartile range) and the runtime ECDF over its targets."""
    from matplotlib.figure import Figure

    figure = Figure(figsize=(2 * PANEL_WIDTH, PANEL_HEIGHT + 0.6), layout="constrained")
    left, right = figure.subplots(1, 2)
    targets = job.options["targets"]
    colors = job.options["colors"]
    plots.draw_convergence(left, job.options["evaluations"], job.options["curves"], targets, colors)
    left.set_title("best f − f_opt: median, interquartile range", fontsize=9)
    plots.draw_ecdf(right, job.options["runtimes"], job.options["budget"], colors=colors)
    right.set(xlim=(1.0, job.options["budget"] * 1.05), xlabel="evaluations",
              ylabel="(run, target) pairs reached")
    right.set_title(f"runtimes to {len(targets)} targets, {max(targets):.2g} to {min(targets):.2g}", fontsize=9)
    figure.suptitle(plots.wrap(job.title, 110), fontsize=9)
    _legend_below(figure, [left])
    return figure


def scaling_grid(job: FigureJob) -> Any:
    """Panels per group: (title, {optimiser: (dimensions, ERT / d)}), infinite values left out."""
    figure, axes = _grid(job, min(len(job.panels), 3))
    for panel, (title, series) in zip(axes, job.panels):
        for algorithm, (dimensions, values) in series.items():
            finite = np.isfinite(values)
            if not finite.any():
                continue
            panel.plot(np.asarray(dimensions)[finite], np.asarray(values)[finite], marker="o", label=algorithm,
                       color=job.options["colors"].get(algorithm))
        panel.set(xscale="log", yscale="log", xlabel="dimension", ylabel="ERT / dimension")
        panel.set_xticks(job.options["dimensions"], [str(d) for d in job.options["dimensions"]])
        panel.minorticks_off()
        panel.set_title(title, fontsize=10)
        panel.grid(True, alpha=0.3)
    _legend_below(figure, axes)
    return figure


KINDS = {"ecdf": ecdf_grid, "fixed_budget": fixed_budget_grid, "function": function_figure, "scaling": scaling_grid}


def draw(job: FigureJob) -> None:
    """Draw and save one figure (in a worker process)."""
    figure = KINDS[job.kind](job)
    job.path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(job.path, dpi=DPI)
