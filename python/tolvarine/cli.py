"""Command-line interface: list, describe and export suite collections, evaluate their functions."""

from __future__ import annotations

import argparse
import contextlib
import os
import random
import sys
from pathlib import Path

from . import _tolvarine as tv
from .experiment_cli import add_experiment_commands

EXAMPLES_DIR = Path(__file__).resolve().parent / "examples"


@contextlib.contextmanager
def _library_output_to_stderr():
    """Send what the library prints (the suite's "generated" line) to stderr, keeping stdout for results."""
    sys.stdout.flush()
    saved = os.dup(1)
    try:
        os.dup2(2, 1)
        yield
    finally:
        sys.stdout.flush()
        os.dup2(saved, 1)
        os.close(saved)


def _progress(done: int, total: int, what: str) -> None:
    if sys.stderr.isatty():
        end = "\n" if done == total else ""
        print(f"\r{what}: {done}/{total}", end=end, file=sys.stderr, flush=True)
    elif done == total or done % 10 == 0:
        print(f"{what}: {done}/{total}", file=sys.stderr, flush=True)


def _random_point(domain: tv.Domain, rng: random.Random) -> list[float]:
    return [rng.uniform(lo, hi) for lo, hi in zip(domain.lower, domain.upper)]


def _format_value(value: float) -> str:
    return repr(float(value))


def _table(rows: list[list[str]], header: list[str]) -> str:
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    lines = ["  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip() for row in [header, *rows]]
    lines.insert(1, "  ".join("-" * width for width in widths))
    return "\n".join(lines)


def _open_suite(year: int, version: int, dimension: int) -> tv.BenchmarkSuite:
    with _library_output_to_stderr():
        return tv.suite_collection_benchmark_suite(year, version, dimension)


def cmd_list(_args: argparse.Namespace) -> int:
    collections = tv.list_suite_collections()
    if not collections:
        print("no suite collections found; set TOLVARINE_SUITE_DIR to a folder holding files like 2025_v1.yaml",
              file=sys.stderr)
        return 1
    rows = []
    for entry in collections:
        spec = tv.suite_collection_spec(entry.year, entry.version)
        rows.append([f"{entry.year}_v{entry.version}", entry.name, spec.supported_dimensions,
                     str(spec.requested_number_of_functions)])
    print(_table(rows, ["collection", "label", "dimensions", "functions"]))
    return 0


def _function_table(suite: tv.BenchmarkSuite, seed: int) -> str:
    """Every function of the suite: structure, optimum, value at the optimum and at one random point."""
    rng = random.Random(seed)
    rows = []
    for index in range(1, len(suite) + 1):
        function = suite.function(index)
        at_optimum = function([function.get_xopt()])[0]
        at_random = function([_random_point(function.domain, rng)])[0]
        rows.append([str(index), function.label, function.component_types, _format_value(function.get_fopt()),
                     _format_value(at_optimum), f"{at_random:.6g}"])
        _progress(index, len(suite), "building functions")
    return _table(rows, ["index", "label", "components", "f_opt", "f(x_opt)", "f(random)"])


def cmd_describe(args: argparse.Namespace) -> int:
    suite = _open_suite(args.year, args.version, args.dimension)
    print(f"collection:           {args.year}_v{args.version}")
    print(f"label:                {suite.spec.suite_label}")
    print(f"supported dimensions: {suite.spec.supported_dimensions}")
    print(f"functions:            {len(suite)} (at dimension {args.dimension})")
    print(f"possible structures:  {suite.theoretical_max_number_of_functions}")
    print()
    print(_function_table(suite, args.seed))
    return 0


def cmd_manifest(args: argparse.Namespace) -> int:
    suite = _open_suite(args.year, args.version, args.dimension)
    for index in range(1, len(suite) + 1):
        suite.function(index)
        _progress(index, len(suite), "building functions")
    suite.export_manifest(str(args.output))
    print(f"wrote manifest of {args.year}_v{args.version} at dimension {args.dimension} to {args.output}")
    return 0


def _read_points(path: str, dimension: int) -> list[list[float]]:
    text = sys.stdin.read() if path == "-" else Path(path).read_text()
    points = []
    for number, line in enumerate(text.splitlines(), start=1):
        line = line.split("#", 1)[0].replace(",", " ").strip()
        if not line:
            continue
        try:
            point = [float(token) for token in line.split()]
        except ValueError as error:
            raise SystemExit(f"{path}:{number}: {error}") from None
        if len(point) != dimension:
            raise SystemExit(f"{path}:{number}: expected {dimension} coordinates, found {len(point)}")
        points.append(point)
    return points


def cmd_evaluate(args: argparse.Namespace) -> int:
    suite = _open_suite(args.year, args.version, args.dimension)
    points = _read_points(args.points, args.dimension)
    for value in suite(args.index, points):
        print(_format_value(value))
    return 0


def cmd_basic(args: argparse.Namespace) -> int:
    rng = random.Random(args.seed)
    rows = []
    for function_id in tv.BasicFunctionId.__members__.values():
        function = tv.BasicF(function_id, args.dimension)
        point = _random_point(function.default_domain, rng)
        rows.append([str(int(function_id)), function.name, function.properties, _format_value(function.f_opt),
                     _format_value(function.evaluate(function.x_opt)), f"{function.evaluate(point):.6g}"])
    print(_table(rows, ["id", "name", "description", "f_opt", "f(x_opt)", "f(random)"]))
    return 0


def cmd_demo(args: argparse.Namespace) -> int:
    print("== visible suite collections")
    cmd_list(args)

    print(f"\n== basic functions at dimension {args.dimension}")
    cmd_basic(args)

    example = EXAMPLES_DIR / "composed_function.yaml"
    print(f"\n== composed function built from {example.name}")
    function = tv.make_benchmark_function(str(example))
    rng = random.Random(args.seed)
    points = [function.get_xopt()] + [_random_point(function.domain, rng) for _ in range(3)]
    print(f"label {function.label}; components {function.component_types}; f_opt {function.get_fopt()!r}")
    for point, value in zip(points, function(points)):
        print(f"  f({', '.join(f'{x:.3f}' for x in point)}) = {value!r}")
    output = Path(args.output)
    output.mkdir(parents=True, exist_ok=True)
    exported = output / "composed_function.resolved.yaml"
    function.export_spec(str(exported))
    print(f"resolved specification exported to {exported}")

    year, version = 2025, 1
    print(f"\n== suite {year}_v{version} at dimension {args.dimension}")
    suite = _open_suite(year, version, args.dimension)
    print(_function_table(suite, args.seed))
    manifest = output / f"{year}_v{version}_d{args.dimension}_manifest.yaml"
    suite.export_manifest(str(manifest))
    print(f"\nmanifest written to {manifest}")
    return 0


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="tolvarine", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)

    commands.add_parser("list", help="list the visible suite collections").set_defaults(run=cmd_list)

    def collection_arguments(command: argparse.ArgumentParser) -> None:
        command.add_argument("year", type=int)
        command.add_argument("version", type=int)
        command.add_argument("dimension", type=int)

    describe = commands.add_parser("describe", help="describe a collection and the structure of each function")
    collection_arguments(describe)
    describe.add_argument("--seed", type=int, default=1, help="seed of the random evaluation points")
    describe.set_defaults(run=cmd_describe)

    manifest = commands.add_parser("manifest", help="export the manifest of a collection at one dimension")
    collection_arguments(manifest)
    manifest.add_argument("output", type=Path)
    manifest.set_defaults(run=cmd_manifest)

    evaluate = commands.add_parser("evaluate", help="evaluate one function of a collection on points from a file")
    collection_arguments(evaluate)
    evaluate.add_argument("index", type=int, help="function index, from 1")
    evaluate.add_argument("points", help="file with one point per line (coordinates separated by spaces or commas),"
                                         " or - for standard input")
    evaluate.set_defaults(run=cmd_evaluate)

    basic = commands.add_parser("basic", help="table of the basic functions at one dimension")
    basic.add_argument("--dimension", type=int, default=10)
    basic.add_argument("--seed", type=int, default=1)
    basic.set_defaults(run=cmd_basic)

    demo = commands.add_parser("demo", help="a tour of the library")
    demo.add_argument("--dimension", type=int, default=10)
    demo.add_argument("--seed", type=int, default=1)
    demo.add_argument("--output", default="demo-output", help="folder for the exported files")
    demo.set_defaults(run=cmd_demo)

    add_experiment_commands(commands)
    return parser


def main(argv: list[str] | None = None) -> int:
    args = build_parser().parse_args(argv)
    try:
        return args.run(args)
    except (ValueError, RuntimeError, OSError, ImportError) as error:
        print(f"tolvarine: error: {error}", file=sys.stderr)
        return 1
