"""Progress bars for long work: tqdm on a terminal, nothing otherwise."""

from __future__ import annotations

import sys
from typing import Any

from ._optional import require


def progress_bar(total: int, progress: bool | None, unit: str) -> Any:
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
    return tqdm.tqdm(total=total, unit=unit, file=sys.stderr)
