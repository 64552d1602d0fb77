"""Seeded, bit-exact benchmark functions and suites for black-box continuous optimisation.

Every name of the compiled core ``tolvarine._tolvarine`` is re-exported here.
"""

from . import _tolvarine
from ._tolvarine import *  # noqa: F401,F403

__all__ = [name for name in dir(_tolvarine) if not name.startswith("_")]
