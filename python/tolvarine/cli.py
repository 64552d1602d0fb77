"""Command-line interface: list, describe and export suite collections, evaluate functions on points.

Exit status: 0 on success, 1 for bad input (an unknown collection, an unsupported dimension, an unreadable file),
2 for a command line that does not parse.
"""

from __future__ import annotations

import argparse
import random
import re
import sys
import warnings
from collections.abc import Callable, Iterable
from pathlib import Path
from typing import Any, Protocol

from . import __version__
from . import _tolvarine as tv
from ._deprecated import warn_renamed
from ._progress import progress_over
from .experiment_cli import add_experiment_commands
from .suite_source import SuiteSource, collection_name, parse_collection_name

EXAMPLES_DIR = Path(__file__).resolve().parent / "examples"
DEMO_COLLECTION = (2025, 1)

_INTEGER = re.compile(r"^[0-9]+$")
_INT_MAX = 2**31 - 1


class InputError(Exception):
    """Bad input named on the command line; reported as one line, exit status 1."""


# Collections -------------------------------------------------------------------------------------------------------


def parse_collection(text: str) -> tuple[int, int]:
    """(year, version) of a collection named like 2025_v1; argparse type of a COLLECTION argument."""
    collection = parse_collection_name(text)
    if collection is None:
        raise argparse.ArgumentTypeError(f"invalid collection {text!r}: write it as YEAR_vVERSION, for example 2025_v1")
    return collection


def parse_dimension(text: str) -> int:
    """A dimension: a positive integer that the library's int holds; argparse type of a DIMENSION argument."""
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"invalid dimension {text!r}: expected a positive integer") from None
    if not 1 <= value <= _INT_MAX:
        raise argparse.ArgumentTypeError(f"invalid dimension {value}: expected a positive integer up to {_INT_MAX}")
    return value


def collection_spec(collection: tuple[int, int], strict: bool = False) -> tv.SuiteSpec:
    """Deprecated: ``SuiteSource(year, version, strict=strict).spec()``."""
    warn_renamed("tolvarine.cli.collection_spec", "SuiteSource(year, version).spec()")
    return SuiteSource(*collection, strict=strict).spec()


def open_suite(collection: tuple[int, int], dimension: int, strict: bool = False) -> tv.BenchmarkSuite:
    """Deprecated: ``SuiteSource(year, version, strict=strict).build(dimension)``."""
    warn_renamed("tolvarine.cli.open_suite", "SuiteSource(year, version).build(dimension)")
    return SuiteSource(*collection, strict=strict).build(dimension)


def _collection(text: str, version: str | None) -> tuple[int, int]:
    """(year, version) of "2025_v1", or of the year "2025" and the version "1"."""
    if version is not None:
        if not (len(text) == 4 and _INTEGER.match(text) and _INTEGER.match(version)):
            raise argparse.ArgumentError(None, f"argument collection: invalid collection '{text} {version}': "
                                               "write it as YEAR_vVERSION, for example 2025_v1, or YEAR VERSION")
        text = collection_name(int(text), int(version))
    try:
        return parse_collection(text)
    except argparse.ArgumentTypeError as error:
        raise argparse.ArgumentError(None, f"argument collection: {error}") from None


class _DimensionAfterCollection(argparse.Action):
    """Stores the dimension and reads the collection before it, now that its optional version is known."""

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: Any,
                 option_string: str | None = None) -> None:
        namespace.collection = _collection(namespace.collection, namespace.collection_version)
        del namespace.collection_version
        setattr(namespace, self.dest, values)


def add_collection_arguments(command: argparse.ArgumentParser) -> None:
    """COLLECTION and DIMENSION positionals; "2025 1" on the command line is read as 2025_v1. The parsed
    ``collection`` is (year, version)."""
    command.add_argument("collection", help="suite collection as YEAR_vVERSION (2025_v1), or YEAR VERSION (2025 1); "
                                            "see 'tolvarine list'")
    command.add_argument("collection_version", nargs="?", metavar="version",
                         help="the version, where collection is only the year")
    command.add_argument("dimension", type=parse_dimension, action=_DimensionAfterCollection,
                         help="dimension of the suite's functions")


# Output helpers ----------------------------------------------------------------------------------------------------


def _random_point(lower: Iterable[float], upper: Iterable[float], rng: random.Random) -> list[float]:
    return [rng.uniform(lo, hi) for lo, hi in zip(lower, upper, strict=True)]


def _format_value(value: float) -> str:
    return repr(float(value))


def _table(rows: list[list[str]], header: list[str]) -> str:
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows, strict=True)]
    lines = ["  ".join(str(cell).ljust(width) for cell, width in zip(row, widths, strict=True)).rstrip()
             for row in [header, *rows]]
    lines.insert(1, "  ".join("-" * width for width in widths))
    return "\n".join(lines)


# Commands ----------------------------------------------------------------------------------------------------------


def cmd_list(_args: argparse.Namespace) -> int:
    """`tolvarine list`: the visible suite collections."""
    collections = tv.list_suite_collections()
    if not collections:
        raise InputError("no suite collections found; set TOLVARINE_SUITE_DIR to a folder holding files like "
                         "2025_v1.yaml")
    rows = []
    for entry in collections:
        spec = tv.suite_collection_spec(entry.year, entry.version)
        rows.append([collection_name(entry.year, entry.version), entry.name, spec.supported_dimensions,
                     str(spec.requested_number_of_functions)])
    print(_table(rows, ["collection", "label", "dimensions", "functions"]))
    return 0


def _building(suite: tv.BenchmarkSuite) -> Iterable[tuple[int, tv.BenchmarkFunction]]:
    """The members of ``suite`` with their numbers, built one after the other under a progress bar."""
    return progress_over(enumerate(suite, start=1), len(suite), None, "function", "building functions")


def _function_table(suite: tv.BenchmarkSuite, seed: int) -> str:
    """Every member of the suite: structure, optimum, value at the optimum and at one random point."""
    rng = random.Random(seed)
    rows = []
    for member, function in _building(suite):
        lower, upper = function.bounds
        at_optimum = function([function.x_opt])[0]
        at_random = function([_random_point(lower, upper, rng)])[0]
        rows.append([str(member), function.label, function.component_types, _format_value(function.f_opt),
                     _format_value(at_optimum), f"{at_random:.6g}"])
    return _table(rows, ["member", "label", "components", "f_opt", "f(x_opt)", "f(random)"])


def _named_suite(args: argparse.Namespace) -> tv.BenchmarkSuite:
    """The suite that the COLLECTION and DIMENSION arguments name."""
    year, version = args.collection
    return SuiteSource(year, version, strict=args.strict).build(args.dimension)


def cmd_describe(args: argparse.Namespace) -> int:
    """`tolvarine describe`: label, size, dimensions and structure of each function of a collection."""
    suite = _named_suite(args)
    print(f"collection:           {collection_name(*args.collection)}")
    print(f"label:                {suite.spec.suite_label}")
    print(f"supported dimensions: {suite.spec.supported_dimensions}")
    print(f"functions:            {len(suite)} (at dimension {args.dimension})")
    print(f"possible structures:  {suite.theoretical_max_number_of_functions}")
    print()
    print(_function_table(suite, args.seed))
    return 0


def cmd_manifest(args: argparse.Namespace) -> int:
    """`tolvarine manifest`: build every function of a collection and write its manifest."""
    suite = _named_suite(args)
    for _ in _building(suite):
        pass
    suite.export_manifest(str(args.output))
    print(f"wrote manifest of {collection_name(*args.collection)} at dimension {args.dimension} to {args.output}")
    return 0


def _parse_points_text(text: str, source: str, dimension: int) -> list[list[float]]:
    points = []
    for number, line in enumerate(text.splitlines(), start=1):
        numbers = line.split("#", 1)[0].replace(",", " ").strip()
        if not numbers:
            continue
        try:
            point = [float(token) for token in numbers.split()]
        except ValueError as error:
            raise InputError(f"{source}:{number}: {error}") from None
        if len(point) != dimension:
            raise InputError(f"{source}:{number}: expected {dimension} coordinates, found {len(point)}")
        points.append(point)
    return points


def _read_npy(path: str, dimension: int) -> list[list[float]]:
    import numpy as np

    try:
        array = np.load(path, allow_pickle=False)
    except (OSError, ValueError) as error:
        raise InputError(f"{path}: {error}") from None
    if array.ndim == 1:
        array = array.reshape(1, -1)
    if array.ndim != 2 or array.shape[1] != dimension:
        raise InputError(f"{path}: expected an array of shape (points, {dimension}), found {array.shape}")
    try:
        points: list[list[float]] = array.astype(np.float64).tolist()
    except (TypeError, ValueError) as error:
        raise InputError(f"{path}: {error}") from None
    return points


def read_points(source: str, dimension: int) -> list[list[float]]:
    """Points from a .npy file, or from text with one point per line (numbers separated by spaces or commas,
    "#" starts a comment); "-" reads standard input."""
    if source == "-":
        return _parse_points_text(sys.stdin.read(), "<stdin>", dimension)
    if source.lower().endswith(".npy"):
        return _read_npy(source, dimension)
    try:
        text = Path(source).read_text()
    except OSError as error:
        raise InputError(f"cannot read points from {source}: {error.strerror or error}") from None
    return _parse_points_text(text, source, dimension)


def _basic_function(name: str, dimension: int) -> tv.BasicF:
    try:
        return tv.BasicF(int(name), dimension) if _INTEGER.match(name) else tv.BasicF(name, dimension)
    except ValueError as error:
        if not str(error).startswith("unknown basic function"):
            raise
        names = list(tv.BasicFunctionId.__members__)
        raise InputError(f"{error}; basic functions are 1 to {len(names)} or {', '.join(names)}") from None


def _dimension(text: str) -> int:
    try:
        return parse_dimension(text)
    except argparse.ArgumentTypeError as error:
        raise InputError(str(error)) from None


def _member(text: str) -> int:
    try:
        return int(text)
    except ValueError:
        raise InputError(f"invalid member {text!r}: expected an integer from 1") from None


def _evaluated_function(args: argparse.Namespace) -> tuple[tv.BasicF | tv.BenchmarkFunction, str]:
    """The function named by evaluate's arguments and the source of the points."""
    target, rest = args.function, args.arguments
    *numbers, points = rest
    if len(target) == 4 and _INTEGER.match(target) and numbers and _INTEGER.match(numbers[0]):
        target = collection_name(int(target), int(numbers.pop(0)))  # "2025 1" is 2025_v1
    collection = parse_collection_name(target)
    if collection is not None:
        if len(numbers) != 2:
            raise InputError("a collection needs DIMENSION MEMBER POINTS: tolvarine evaluate 2025_v1 10 7 points.txt")
        dimension, member = _dimension(numbers[0]), _member(numbers[1])
        suite = SuiteSource(*collection, strict=args.strict).build(dimension)
        if not 1 <= member <= len(suite):
            raise InputError(f"member {member} is out of range: {target} at dimension {dimension} has "
                             f"members 1 to {len(suite)}")
        return suite.function(member), points
    if target.lower().endswith((".yaml", ".yml")):
        if numbers:
            raise InputError("a function file needs only POINTS: tolvarine evaluate function.yaml points.txt")
        return tv.make_benchmark_function(target, strict=args.strict), points
    if len(numbers) != 1:
        raise InputError("a basic function needs DIMENSION POINTS: tolvarine evaluate rastrigin 5 points.txt")
    return _basic_function(target, _dimension(numbers[0])), points


def cmd_evaluate(args: argparse.Namespace) -> int:
    """`tolvarine evaluate`: one value per point read, from a suite member, a specification file or a basic function."""
    function, source = _evaluated_function(args)
    for value in function(read_points(source, function.dimension)):
        print(_format_value(value))
    return 0


def cmd_basic(args: argparse.Namespace) -> int:
    """`tolvarine basic`: the table of the basic functions at one dimension."""
    rng = random.Random(args.seed)
    rows = []
    for function_id in tv.BasicFunctionId.__members__.values():
        function = tv.BasicF(function_id, args.dimension)
        lower, upper = function.bounds
        point = _random_point(lower, upper, rng)
        rows.append([str(int(function_id)), function.name, function.properties, _format_value(function.f_opt),
                     _format_value(function.evaluate(function.x_opt)), f"{function.evaluate(point):.6g}"])
    print(_table(rows, ["id", "name", "description", "f_opt", "f(x_opt)", "f(random)"]))
    return 0


def cmd_demo(args: argparse.Namespace) -> int:
    """`tolvarine demo`: collections, basic functions, the shipped composed example and a suite, with files."""
    # Checked first, so that an unsupported dimension fails before anything is printed.
    demo = SuiteSource(*DEMO_COLLECTION)
    suite = demo.build(args.dimension)

    print("== visible suite collections")
    cmd_list(args)

    print(f"\n== basic functions at dimension {args.dimension}")
    cmd_basic(args)

    example = EXAMPLES_DIR / "composed_function.yaml"
    print(f"\n== composed function built from {example.name}")
    function = tv.make_benchmark_function(str(example))
    rng = random.Random(args.seed)
    lower, upper = function.bounds
    points = [function.x_opt] + [_random_point(lower, upper, rng) for _ in range(3)]
    print(f"label {function.label}; components {function.component_types}; f_opt {function.f_opt!r}")
    for point, value in zip(points, function(points), strict=True):
        print(f"  f({', '.join(f'{x:.3f}' for x in point)}) = {value!r}")
    output = Path(args.output)
    output.mkdir(parents=True, exist_ok=True)
    exported = output / "composed_function.resolved.yaml"
    function.export_spec(str(exported))
    print(f"resolved specification exported to {exported}")

    name = demo.name
    print(f"\n== suite {name} at dimension {args.dimension}")
    print(_function_table(suite, args.seed))
    manifest = output / f"{name}_d{args.dimension}_manifest.yaml"
    suite.export_manifest(str(manifest))
    print(f"\nmanifest written to {manifest}")
    return 0


# Parser ------------------------------------------------------------------------------------------------------------

class Commands(Protocol):
    """What ``add_subparsers`` returns: command groups add their commands to it."""

    def add_parser(self, name: str, **kwargs: Any) -> argparse.ArgumentParser:
        """A new subcommand ``name``; the keywords are those of ``argparse.ArgumentParser`` and ``help``."""


def add_library_commands(commands: Commands) -> None:
    """The commands on collections, functions and the demo."""
    commands.add_parser("list", help="list the visible suite collections").set_defaults(run=cmd_list)

    describe = commands.add_parser("describe", help="describe a collection and the structure of each function")
    add_collection_arguments(describe)
    add_strict_option(describe, argparse.SUPPRESS)
    describe.add_argument("--seed", type=int, default=1, help="seed of the random evaluation points (default 1)")
    describe.set_defaults(run=cmd_describe)

    manifest = commands.add_parser("manifest", help="export the manifest of a collection at one dimension")
    add_collection_arguments(manifest)
    add_strict_option(manifest, argparse.SUPPRESS)
    manifest.add_argument("output", type=Path, help="YAML file to write")
    manifest.set_defaults(run=cmd_manifest)

    evaluate = commands.add_parser(
        "evaluate", help="evaluate a function on points from a file",
        usage="%(prog)s COLLECTION DIMENSION MEMBER POINTS | FUNCTION.yaml POINTS | BASIC DIMENSION POINTS",
        description="Evaluate one function and print one value per point. The function is a collection member "
                    "(2025_v1 10 7: dimension 10, member 7 counted from 1), a function specification YAML file, or "
                    "a basic function by name in any spelling or id number with a dimension (rastrigin 5, 11 5).")
    evaluate.add_argument("function", help="collection (YEAR_vVERSION or YEAR VERSION), .yaml/.yml function file, "
                                           "or basic function name or id")
    evaluate.add_argument("arguments", nargs="+", metavar="ARGUMENT",
                          help="DIMENSION and MEMBER as the function needs, then POINTS: a text file with one point "
                               "per line (numbers separated by spaces or commas), a .npy array, or - for standard "
                               "input")
    add_strict_option(evaluate, argparse.SUPPRESS)
    evaluate.set_defaults(run=cmd_evaluate)

    basic = commands.add_parser("basic", help="table of the basic functions at one dimension")
    basic.add_argument("--dimension", type=parse_dimension, default=10, help="dimension of the functions (default 10)")
    basic.add_argument("--seed", type=int, default=1, help="seed of the random evaluation points (default 1)")
    basic.set_defaults(run=cmd_basic)

    demo = commands.add_parser("demo", help="a tour of the library")
    demo.add_argument("--dimension", type=parse_dimension, default=10,
                      help="dimension of the basic functions and of the 2025_v1 suite (default 10)")
    demo.add_argument("--seed", type=int, default=1, help="seed of the random evaluation points (default 1)")
    demo.add_argument("--output", default="demo-output", help="folder for the exported files (default demo-output)")
    demo.set_defaults(run=cmd_demo)


#: Functions that add a group of subcommands, in the order of the help; other modules append theirs.
COMMAND_GROUPS: list[Callable[[Commands], None]] = [add_library_commands, add_experiment_commands]


def add_strict_option(parser: argparse.ArgumentParser, default: object) -> None:
    """``--strict``: before the command (``default`` False) or after it (``argparse.SUPPRESS``, so it does not
    reset the first)."""
    parser.add_argument("--strict", action="store_true", default=default,
                        help="refuse keys that a specification file does not know (by default each is a warning)")


def _warn_on_stderr(message: Warning | str, category: type[Warning], filename: str, lineno: int,
                    file: object = None, line: str | None = None) -> None:
    print(f"tolvarine: warning: {message}", file=sys.stderr)


def build_parser() -> argparse.ArgumentParser:
    """The parser of every subcommand (the experiment commands included)."""
    parser = argparse.ArgumentParser(prog="tolvarine", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    add_strict_option(parser, False)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    for add_commands in COMMAND_GROUPS:
        add_commands(commands)
    return parser


def main(argv: list[str] | None = None) -> int:
    """Runs one command; returns the exit status (0 success, 1 bad input, 2 usage)."""
    parser = build_parser()
    arguments = list(sys.argv[1:] if argv is None else argv)
    try:
        args = parser.parse_args(arguments)
    except SystemExit as stop:
        return 0 if stop.code is None else int(stop.code)
    # Results go to stdout; the suites' informational lines to stderr.
    previous = tv.set_suite_report(tv.SuiteReport.StandardError)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("always", UserWarning)
            warnings.showwarning = _warn_on_stderr
            status: int = args.run(args)
            return status
    except (InputError, ValueError, RuntimeError, OSError, IndexError, OverflowError, ImportError) as error:
        print(f"tolvarine: error: {error}", file=sys.stderr)
        return 1
    finally:
        tv.set_suite_report(previous)
