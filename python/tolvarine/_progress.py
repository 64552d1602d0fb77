"""Progress bars for long work: tqdm on a terminal, nothing otherwise."""

from __future__ import annotations

import sys
from collections.abc import Iterable
from typing import Any, TypeVar

from ._optional import require

Item = TypeVar("Item")


def progress_bar(total: int, progress: bool | None, unit: str, description: str | None = None) -> Any:
    """A tqdm bar over ``total`` items: shown when ``progress`` is True, or when it is None and stderr is a
    terminal (and tqdm is installed); None when nothing is shown."""
    if progress is False or (progress is None and not sys.stderr.isatty()):
        return None
    if progress is None:
        try:
            import tqdm
        except ImportError:
            return None
    else:
        tqdm = require("tqdm", "progress")
    return tqdm.tqdm(total=total, unit=unit, desc=description, file=sys.stderr)


def progress_over(items: Iterable[Item], total: int, progress: bool | None, unit: str,
                  description: str | None = None) -> Iterable[Item]:
    """``items``, counted on a bar as ``progress_bar`` shows it while they are taken."""
    bar = progress_bar(total, progress, unit, description)
    if bar is None:
        return items
    return _counted(items, bar)


def _counted(items: Iterable[Item], bar: Any) -> Iterable[Item]:
    with bar:
        for item in items:
            yield item
            bar.update()
