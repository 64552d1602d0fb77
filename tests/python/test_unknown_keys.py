"""Keys a file reader does not know: a warning naming the nearest known key, or an error in strict mode."""

import subprocess
import sys
import warnings

import pytest

from tolvarine import _tolvarine as t

FUNCTION = """\
function_spec:
  dimension: 2
  asigned_fopt: 50
  components:
    - base_function: Sphere
      coordinate_transform: {kind: rotation, sed: 3}
      value_transform: {kind: none}
      scale: 2
  composition: {kind: none, parameter: [1]}
"""
FUNCTION_WARNINGS = [
    "unknown key asigned_fopt ignored; did you mean assigned_fopt?",
    "unknown key scale ignored; did you mean scale_factor?",
    "unknown key sed ignored; did you mean seed?",
    "unknown key parameter ignored; did you mean parameters?",
]
SUITE = """\
suite_label: typo
base_functions: [Sphere]
max_component: 3
compositions:
  - {kind: cpm-max, probabilty: 1}
"""
SUITE_WARNINGS = [
    "unknown key max_component ignored; did you mean max_components?",
    "unknown key probabilty ignored; did you mean probability?",
]


@pytest.fixture
def files(tmp_path):
    (tmp_path / "function.yaml").write_text(FUNCTION)
    (tmp_path / "suite.yaml").write_text(SUITE)
    return tmp_path


@pytest.mark.parametrize(
    "load, name, expected",
    [
        (t.load_function_spec, "function.yaml", FUNCTION_WARNINGS),
        (t.make_benchmark_function, "function.yaml", FUNCTION_WARNINGS),
        (t.load_suite_spec, "suite.yaml", SUITE_WARNINGS),
        (lambda path, **strict: t.BenchmarkSuite(path, 2, **strict), "suite.yaml", SUITE_WARNINGS),
        (lambda path, **strict: t.make_benchmark_suite(path, 2, **strict), "suite.yaml", SUITE_WARNINGS),
    ],
    ids=["load_function_spec", "make_benchmark_function", "load_suite_spec", "BenchmarkSuite", "make_benchmark_suite"],
)
def test_unknown_keys_warn_and_strict_mode_refuses_them(files, load, name, expected):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        loaded = load(files / name)
    assert [(w.category, str(w.message)) for w in caught] == [(UserWarning, text) for text in expected]
    if isinstance(loaded, t.FunctionSpec):
        assert loaded.assigned_fopt == 0.0
    strict_message = expected[0].replace(" ignored;", " refused in strict mode;")
    with pytest.raises(ValueError) as error:
        load(files / name, strict=True)
    assert str(error.value) == strict_message


def test_known_keys_and_written_files_load_without_warnings(tmp_path):
    spec = t.SuiteSpec()
    spec.requested_number_of_functions = 40
    suite = t.BenchmarkSuite(spec, 2)
    suite.export_manifest(tmp_path / "manifest.yaml")
    suite.function(40).export_spec(tmp_path / "function.yaml")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        t.load_suite_spec(tmp_path / "manifest.yaml", strict=True)
        t.load_function_spec(tmp_path / "function.yaml", strict=True)
        for entry in t.list_suite_collections():
            t.suite_collection_spec(entry.year, entry.version, strict=True)


def run_cli(*arguments, cwd):
    return subprocess.run([sys.executable, "-m", "tolvarine", *arguments], capture_output=True, text=True,
                          cwd=cwd, timeout=120, check=False)


def test_the_command_line_warns_on_standard_error_and_refuses_with_strict(files):
    (files / "points.txt").write_text("0 0\n")
    result = run_cli("evaluate", "function.yaml", "points.txt", cwd=files)
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines() == [f"tolvarine: warning: {text}" for text in FUNCTION_WARNINGS]
    for arguments in (["--strict", "evaluate", "function.yaml", "points.txt"],
                      ["evaluate", "--strict", "function.yaml", "points.txt"]):
        result = run_cli(*arguments, cwd=files)
        assert (result.returncode, result.stdout) == (1, "")
        assert result.stderr == "tolvarine: error: unknown key asigned_fopt refused in strict mode; did you mean " \
                                "assigned_fopt?\n"


@pytest.mark.parametrize(
    "arguments",
    [["run", "suite.yaml", "--dimensions", "2", "--runs", "1", "--backend", "inprocess", "--out", "runs"],
     ["plot", "suite.yaml", "2", "1"],
     ["plot", "function.yaml"]],
    ids=["run", "plot-member", "plot-file"],
)
def test_experiment_commands_refuse_unknown_keys_with_strict(files, arguments):
    for strict in (["--strict", *arguments], [*arguments, "--strict"]):
        result = run_cli(*strict, cwd=files)
        assert result.returncode == 1
        assert "refused in strict mode; did you mean" in result.stderr
        assert "Traceback" not in result.stderr
