from pathlib import Path

import pytest

import tolvarine as tv
from tolvarine.cli import main

EXAMPLE = Path(tv.__file__).parent / "examples" / "composed_function.yaml"


def test_run_rerun_and_report(tmp_path, capsys):
    arguments = ["run", "2025_v1", "--optimizer", "random:batch_size=4", "--optimizer", "nelder-mead",
                 "--dimensions", "2", "3", "2", "--runs", "2", "--budget", "10", "--members", "1,34-35,1",
                 "--out", str(tmp_path), "--backend", "inprocess"]
    assert main(arguments) == 0
    assert "24 runs done, 0 found logged already; logs in:" in capsys.readouterr().out
    runs = tv.read_logs(tmp_path)
    assert {(run.algorithm, run.algorithm_info) for run in runs} == {("random-batch_size=4", '{"batch_size": 4}'),
                                                                    ("nelder-mead", "{}")}
    assert {run.evaluations for run in runs if run.algorithm == "nelder-mead"} <= {20, 30}
    assert main(arguments) == 0
    assert "0 runs done, 24 found logged already" in capsys.readouterr().out
    assert main(["report", str(tmp_path)]) == 0
    assert capsys.readouterr().out.strip() == str(tmp_path / "report" / "index.html")


@pytest.mark.parametrize("function", [[str(EXAMPLE)], ["2025_v1", "2", "35"]], ids=["yaml-file", "suite-member"])
def test_plot_writes_png_and_svg(tmp_path, capsys, function):
    assert main(["plot", *function, "--out", str(tmp_path / "landscape")]) == 0
    assert capsys.readouterr().out.split() == [str(tmp_path / "landscape.png"), str(tmp_path / "landscape.svg")]
    assert (tmp_path / "landscape.svg").read_text().startswith("<?xml")


@pytest.mark.parametrize(
    ("arguments", "message"),
    [
        (["run", "2025_v1", "--dimensions", "2", "--optimizer", "bfgs"], "unknown optimiser 'bfgs'"),
        (["run", "2025_v1", "--dimensions", "2", "--optimizer", "cma:sigma0"], "key=value, not 'sigma0'"),
        (["run", "2025_v1", "--dimensions", "2", "--optimizer", "no_such_module.search"],
         "cannot load optimiser no_such_module.search"),
        (["run", "2025_v1", "--dimensions", "2", "--members", "1-x"], "numbers and ranges like 1-10,35"),
        (["plot", "2025_v1", "2"], "give a function specification file, or a suite, a dimension and a member"),
        (["plot", "2025_v1", "two", "1"], "dimension and member are whole numbers"),
    ],
    ids=["unknown-optimiser", "parameter-without-value", "unknown-module", "bad-members", "plot-two-arguments",
         "plot-dimension-not-a-number"],
)
def test_bad_arguments_are_explained(capsys, arguments, message):
    assert main(arguments) != 0
    assert message in capsys.readouterr().err


@pytest.mark.parametrize(
    ("arguments", "message"),
    [
        (["run", "nowhere.yaml", "--dimensions", "2"], "nowhere.yaml is neither a collection name like 2025_v1"),
        (["run", "2025_v1", "--dimensions", "4"], "suite dimension is not supported by the suite spec"),
        (["report", "."], "no run logs"),
    ],
    ids=["unknown-suite", "unsupported-dimension", "empty-report"],
)
def test_errors_end_with_a_message_not_a_traceback(tmp_path, monkeypatch, capsys, arguments, message):
    monkeypatch.chdir(tmp_path)
    assert main(arguments) == 1
    assert message in capsys.readouterr().err
