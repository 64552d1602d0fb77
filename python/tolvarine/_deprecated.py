"""Old names kept working for a while: each use warns with a DeprecationWarning that names what replaces it."""

from __future__ import annotations

import warnings
from typing import Any


def warn_renamed(old: str, new: str) -> None:
    """Warn, on behalf of the caller's caller, that ``old`` is now ``new``."""
    warnings.warn(f"{old} is deprecated; use {new}", DeprecationWarning, stacklevel=3)


def renamed_attribute(old: str, new: str) -> property:
    """A read-only property under the old name ``old`` that warns and returns the attribute ``new``."""

    def read(self: Any) -> Any:
        warn_renamed(f"{type(self).__name__}.{old}", f"{type(self).__name__}.{new}")
        return getattr(self, new)

    return property(read, doc=f"Deprecated: the attribute ``{new}``.")


def renamed_keyword(options: dict[str, Any], old: str, new: str, value: Any, where: str) -> Any:
    """``value`` of the keyword ``new``, or else that of ``old`` taken out of ``options`` (with the warning)."""
    if old not in options:
        return value
    if value is not None:
        raise TypeError(f"{where} takes {new} or its old name {old}, not both")
    warnings.warn(f"the keyword {old} of {where} is deprecated; use {new}", DeprecationWarning, stacklevel=3)
    return options.pop(old)
