"""Seeded, bit-exact benchmark functions and suites for black-box continuous optimisation.

Every public name of the compiled core ``tolvarine._tolvarine`` is re-exported here, with the experiment
workflow: tracked problems, run logs, optimisers and the runner (pictures and reports live in ``tolvarine.plots``
and ``tolvarine.report``, which need the ``plot`` extra). Basic functions live on their own default boxes
(``BasicF.bounds``), composed functions and suites on [-100, 100]^dimension by default; suite function indices
start at 1.
"""

from importlib.metadata import PackageNotFoundError, version

from ._tolvarine import *  # noqa: F401,F403
from .log_reader import DamagedLog, read_logs
from .logger import IOHLogger
from .optimizers import optimizer
from .problem import BudgetExhausted, Problem, ProblemInfo, RunFinished, TargetReached
from .runner import Experiment, run_experiment
from .suite_source import SuiteSource

try:
    __version__ = version("tolvarine")
except PackageNotFoundError:  # imported from a build tree that was never installed
    __version__ = "unknown"

__all__ = [
    # Functions and suites.
    "BasicF",
    "BenchmarkFunction",
    "BenchmarkSuite",
    "Domain",
    "SuiteCollection",
    "SuiteCollectionId",
    "SuiteReport",
    "make_benchmark_function",
    "make_benchmark_suite",
    "list_suite_collections",
    "suite_collection",
    "suite_collection_spec",
    "suite_collection_number_of_functions",
    "suite_collection_benchmark_suite",
    "set_suite_report",
    # Specifications and their files.
    "FunctionSpec",
    "ComponentSpec",
    "CompositionSpec",
    "CoordinateTransformSpec",
    "ValueTransformSpec",
    "DomainSpec",
    "SuiteSpec",
    "CoordinateTransformChoice",
    "ValueTransformChoice",
    "CompositionChoice",
    "load_function_spec",
    "load_suite_spec",
    # Kinds; their members are module attributes too.
    "BasicFunctionId",
    "CoordinateTransformKind",
    "ValueTransformKind",
    "CompositionKind",
    # BasicFunctionId members.
    "Sphere", "Ellipsoidal", "SumDifferentPowers", "BuecheRastrigin", "LinearSlope", "AttractiveSector",
    "StepEllipsoidal", "StepRastrigin", "Rosenbrock", "Ackley", "Rastrigin", "Griewank", "Schwefel", "SharpRidge",
    "Weierstrass", "SchafferF7", "SchafferF7Cond1000", "GriewankRosenbrock", "Gallagher21", "Katsuura",
    "LunacekBiRastrigin", "Zakharov", "Levy", "Michalewicz", "DixonPrice", "BentCigar", "HappyCat", "HGBat", "HCF",
    "SchafferF6", "Step", "Quartic", "Exponential", "StyblinskiTang",
    # CoordinateTransformKind members.
    "Rotation", "Affine", "SubspaceRotation",
    # ValueTransformKind members.
    "Power", "Oscillatory", "CosineZero", "Huber", "Log", "SoftplusThreshold", "DeadZone", "Saturating",
    "PiecewisePower", "NoisySmooth",
    # CompositionKind members ("None" of each kind is reached through its enum).
    "CpmWeightedSum", "CpmPowerMean", "CpmLevelWell", "CpmMax", "CpmSmoothMax", "CpmConstraintPenalty",
    "CpmLexicographic", "CpmProduct", "CpmMaxPlusMean", "CpmCvar", "DpmSoftmax", "DpmBgSoftmax",
    # The experiment workflow.
    "Problem", "ProblemInfo", "RunFinished", "BudgetExhausted", "TargetReached", "IOHLogger", "read_logs",
    "DamagedLog", "optimizer", "Experiment", "run_experiment", "SuiteSource",
]
