"""The figures of a report, each described by a small picklable job and drawn in a worker process.

Jobs carry arrays only (no run objects), so shipping them to workers costs little; each figure is one PNG
sized to be read at the width the page shows it, and shown full size when clicked.
"""

from __future__ import annotations

import importlib
import math
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np

from . import plots

DPI = 100
# Width of a figure on the page, in inches at DPI: the page shows figures at this size or at full width.
PANEL_WIDTH = 3.6
PANEL_HEIGHT = 2.8


@dataclass(frozen=True)
class FigureJob:
    """One figure: its kind (a function of this module), where it goes and what it shows."""

    kind: str
    path: Path
    title: str
    panels: list[tuple[str, Any]] = field(default_factory=list)
    options: dict[str, Any] = field(default_factory=dict)


# Margins in inches: fixed ones instead of a layout engine, which costs more than drawing these figures.
_LEFT, _RIGHT, _TOP, _BOTTOM, _GAP_X, _GAP_Y = 0.75, 0.2, 0.6, 0.85, 0.75, 0.75


def _figure(columns: int, rows: int, title: str) -> tuple[Any, list[Any]]:
    """A figure of ``rows`` × ``columns`` panels with a title on top and room for a legend below."""
    from matplotlib.figure import Figure

    title_lines = title.count("\n") + 1
    top = _TOP + 0.18 * (title_lines - 1)
    width = _LEFT + _RIGHT + PANEL_WIDTH * columns + _GAP_X * (columns - 1)
    height = top + _BOTTOM + PANEL_HEIGHT * rows + _GAP_Y * (rows - 1)
    figure = Figure(figsize=(width, height))
    axes = figure.subplots(rows, columns, squeeze=False, gridspec_kw={
        "left": _LEFT / width, "right": 1 - _RIGHT / width, "top": 1 - top / height, "bottom": _BOTTOM / height,
        "wspace": _GAP_X / PANEL_WIDTH, "hspace": _GAP_Y / PANEL_HEIGHT}).ravel()
    figure.suptitle(title, fontsize=10, y=1 - 0.1 / height, va="top")
    return figure, list(axes)


def _grid(job: FigureJob) -> tuple[Any, list[Any]]:
    columns = 2 if len(job.panels) == 4 else min(len(job.panels), 3)
    rows = math.ceil(len(job.panels) / columns)
    figure, axes = _figure(columns, rows, job.title)
    for unused in axes[len(job.panels):]:
        unused.set_visible(False)
    return figure, axes[:len(job.panels)]


def _title(panel: Any, text: str, size: int) -> None:
    # A fixed title position spares the search for ticks above the panel, a good part of the drawing time.
    panel.set_title(text, fontsize=size, y=1.0, pad=5)


def _legend_below(figure: Any, axes: list[Any]) -> None:
    """One legend for all panels (the same optimiser has the same colour in each)."""
    entries: dict[str, Any] = {}
    for panel in axes:
        for handle, label in zip(*panel.get_legend_handles_labels(), strict=True):
            entries.setdefault(label, handle)
    if entries:
        figure.legend(list(entries.values()), list(entries), loc="lower center", bbox_to_anchor=(0.5, 0.0),
                      ncols=min(len(entries), 4), fontsize=9, frameon=False)


def ecdf_grid(job: FigureJob) -> Any:
    """Panels of runtime ECDFs: (title, {optimiser: runtimes / d}) with the budget / d in the options."""
    figure, axes = _grid(job)
    for panel, (title, times) in zip(axes, job.panels, strict=True):
        plots.draw_ecdf(panel, times, job.options["end"], colors=job.options["colors"])
        panel.set(xlim=(job.options["start"], job.options["end"] * 1.05), xlabel="evaluations / dimension",
                  ylabel="(run, target) pairs reached")
        _title(panel, title, 10)
    _legend_below(figure, axes)
    return figure


def fixed_budget_grid(job: FigureJob) -> Any:
    """Panels per budget: ECDF over (function, run) of the best precision placed on the function's targets."""
    figure, axes = _grid(job)
    for panel, (title, values) in zip(axes, job.panels, strict=True):
        for algorithm, placed in values.items():
            ordered = np.sort(placed)
            shares = np.arange(1, len(ordered) + 1) / len(ordered)
            panel.step(np.concatenate(([0.0], ordered, [1.0])), np.concatenate(([0.0], shares, [1.0])),
                       where="post", label=algorithm, color=job.options["colors"].get(algorithm))
        panel.set(xlim=(0.0, 1.0), ylim=(0.0, 1.0), xlabel="precision on the targets (0: hardest, 1: easiest)",
                  ylabel="(function, run) pairs at or below")
        _title(panel, title, 10)
        panel.grid(True, alpha=0.3)
    _legend_below(figure, axes)
    return figure


def function_figure(job: FigureJob) -> Any:
    """One function: convergence (median, interquartile range) and the runtime ECDF over its targets."""
    figure, (left, right) = _figure(2, 1, plots.wrap(job.title, 110))
    targets = job.options["targets"]
    colors = job.options["colors"]
    plots.draw_convergence(left, job.options["evaluations"], job.options["curves"], targets, colors)
    _title(left, "best f − f_opt: median, interquartile range", 9)
    plots.draw_ecdf(right, job.options["runtimes"], job.options["budget"], colors=colors)
    right.set(xlim=(1.0, job.options["budget"] * 1.05), xlabel="evaluations",
              ylabel="(run, target) pairs reached")
    _title(right, f"runtimes to {len(targets)} targets, {max(targets):.2g} to {min(targets):.2g}", 9)
    _legend_below(figure, [left])
    return figure


def scaling_grid(job: FigureJob) -> Any:
    """Panels per group: (title, {optimiser: (dimensions, ERT / d)}), infinite values left out."""
    figure, axes = _grid(job)
    for panel, (title, series) in zip(axes, job.panels, strict=True):
        for algorithm, (dimensions, values) in series.items():
            finite = np.isfinite(values)
            if not finite.any():
                continue
            panel.plot(np.asarray(dimensions)[finite], np.asarray(values)[finite], marker="o", label=algorithm,
                       color=job.options["colors"].get(algorithm))
        panel.set(xscale="log", yscale="log", xlabel="dimension", ylabel="ERT / dimension")
        panel.set_xticks(job.options["dimensions"], [str(d) for d in job.options["dimensions"]])
        panel.minorticks_off()
        _title(panel, title, 10)
        panel.grid(True, alpha=0.3)
    _legend_below(figure, axes)
    return figure


KINDS = {"ecdf": ecdf_grid, "fixed_budget": fixed_budget_grid, "function": function_figure, "scaling": scaling_grid}


_SUPERSCRIPTS = str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹")


def power_of_ten(value: float, _position: int | None = None) -> str:
    """A log-axis tick label in plain text (1, 10, 10², 10⁻⁸, 2×10⁵): typesetting it as a formula would cost
    more than drawing the plot."""
    if value <= 0.0:
        return ""
    exponent = math.floor(math.log10(value) + 1e-9)
    if exponent in (0, 1):
        return f"{value:g}"
    mantissa = value / 10.0 ** exponent
    power = "10" + str(exponent).translate(_SUPERSCRIPTS)
    return power if abs(mantissa - 1.0) < 1e-6 else f"{mantissa:.2g}×{power}"


def warm() -> None:
    """Load the drawing code in a worker before the first figure arrives."""
    importlib.import_module("matplotlib.backends.backend_agg")
    importlib.import_module("matplotlib.figure")


def draw(job: FigureJob) -> None:
    """Draw and save one figure (in a worker process)."""
    from matplotlib.ticker import FuncFormatter, LogLocator

    figure = KINDS[job.kind](job)
    for axes in figure.axes:
        axes.minorticks_off()
        for axis in (axes.xaxis, axes.yaxis):
            if axis.get_scale() != "log":
                continue
            lower, upper = axis.get_view_interval()
            if lower > 0.0 and upper < 100.0 * lower:
                # Less than two decades would show one labelled tick or none.
                axis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
            axis.set_major_formatter(FuncFormatter(power_of_ten))
    job.path.parent.mkdir(parents=True, exist_ok=True)
    # Fast PNG compression: the files grow a little, the drawing gets noticeably faster.
    figure.savefig(job.path, dpi=DPI, pil_kwargs={"compress_level": 1})
