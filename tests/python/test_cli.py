import subprocess
import sys

import pytest

import tolvarine


def run_cli(*args: str, stdin: str = "", check: bool = True) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "tolvarine", *args], input=stdin, capture_output=True, text=True,
                          check=check)


def test_list_shows_the_shipped_collections():
    listing = run_cli("list").stdout
    assert "2025_v1" in listing and "2025_v2" in listing


def test_evaluate_prints_only_values_on_stdout():
    suite = tolvarine.suite_collection_benchmark_suite(2025, 1, 2)
    function = suite.function(3)
    point = function.get_xopt()
    result = run_cli("evaluate", "2025", "1", "2", "3", "-", stdin=f"{point[0]!r}, {point[1]!r}\n0 0\n")
    values = [float(line) for line in result.stdout.split()]
    assert values == suite(3, [point, [0.0, 0.0]])
    assert "generated" in result.stderr


@pytest.mark.parametrize(
    ("args", "stdin", "message"),
    [
        (("evaluate", "2025", "1", "2", "1", "-"), "1 2 3\n", "expected 2 coordinates, found 3"),
        (("evaluate", "2025", "1", "2", "1", "-"), "1 x\n", "could not convert"),
        (("evaluate", "1999", "1", "2", "1", "-"), "", "unsupported Tolvarine suite collection: 1999_v1"),
    ],
    ids=["wrong-length", "not-a-number", "unknown-collection"],
)
def test_bad_input_is_reported_without_a_traceback(args, stdin, message):
    result = run_cli(*args, stdin=stdin, check=False)
    assert result.returncode != 0
    assert message in result.stderr
    assert "Traceback" not in result.stderr


def test_manifest_is_readable_as_the_suite_specification(tmp_path):
    output = tmp_path / "manifest.yaml"
    run_cli("manifest", "2025", "1", "2", str(output))
    assert tolvarine.load_suite_spec(str(output)).suite_label == tolvarine.suite_collection(2025, 1).name


def test_describe_lists_every_function():
    result = run_cli("describe", "2025", "1", "2")
    size = len(tolvarine.suite_collection_benchmark_suite(2025, 1, 2))
    assert f"functions:            {size} (at dimension 2)" in result.stdout
    assert result.stdout.rstrip().splitlines()[-1].split()[0] == str(size)
