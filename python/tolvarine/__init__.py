"""Seeded, bit-exact benchmark functions and suites for black-box continuous optimisation.

Every name of the compiled core ``tolvarine._tolvarine`` is re-exported here, with the experiment workflow:
tracked problems, run logs, optimisers and the runner (pictures and reports live in ``tolvarine.plots`` and
``tolvarine.report``, which need the ``plot`` extra).
"""

from . import _tolvarine
from ._tolvarine import *  # noqa: F401,F403

from .logger import IOHLogger, read_logs
from .optimizers import optimizer
from .problem import BudgetExhausted, Problem, ProblemInfo, RunFinished, TargetReached
from .runner import Experiment, run_experiment
from .suite_source import SuiteSource

__all__ = [name for name in dir(_tolvarine) if not name.startswith("_")] + [
    "BudgetExhausted", "Experiment", "IOHLogger", "Problem", "ProblemInfo", "RunFinished", "SuiteSource",
    "TargetReached", "optimizer", "read_logs", "run_experiment",
]
