"""Run logs in the IOHprofiler format: a JSON meta-data file and a ``.dat`` file per function and dimension.

Each run is appended to the ``.dat`` file as a block (a header line, then one line per logged evaluation),
flushed, and only then listed in the JSON file, which is replaced atomically. A process killed part-way
therefore leaves every finished run listed and readable, and at most a trailing block that no JSON file
lists; reopening the folder cuts that block off before anything is appended.

Logged values are precisions, f(x) − f_opt, as IOHprofiler logs of shifted benchmark functions hold them.
"""

from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from importlib import metadata
from pathlib import Path
from typing import Any

import numpy as np

from .problem import Problem, ProblemInfo

COLUMNS = ("evaluations", "raw_y")
_HEADER = " ".join(COLUMNS) + "\n"


def _version() -> str:
    try:
        return metadata.version("tolvarine")
    except metadata.PackageNotFoundError:
        return "unknown"


@dataclass
class RunRecord:
    """One finished run, as a logger writes it: counts, best point and the logged evaluations."""

    evaluations: int
    best_evaluation: int
    best_precision: float
    best_x: list[float]
    trace_evaluations: np.ndarray
    trace_precisions: np.ndarray


class RunRecorder:
    """Keeps the improvements (or every evaluation) of the current run of a problem in memory."""

    def __init__(self, every_evaluation: bool = False) -> None:
        self.every_evaluation = every_evaluation
        self._evaluations: list[np.ndarray] = []
        self._values: list[np.ndarray] = []

    def observe(self, problem: Problem, first_evaluation: int, values: np.ndarray, improved: np.ndarray) -> None:
        if self.every_evaluation:
            numbers = np.arange(first_evaluation, first_evaluation + len(values), dtype=np.int64)
        elif improved.any():
            numbers = np.flatnonzero(improved) + first_evaluation
            values = values[improved]
        else:
            return
        self._evaluations.append(numbers)
        self._values.append(values - problem.f_opt)

    def take(self, problem: Problem) -> RunRecord:
        """The run so far as a record; the recorder starts afresh."""
        record = RunRecord(
            evaluations=problem.evaluations,
            best_evaluation=problem.best_evaluation,
            best_precision=problem.precision,
            best_x=[] if problem.best_x is None else problem.best_x.tolist(),
            trace_evaluations=np.concatenate(self._evaluations) if self._evaluations else np.zeros(0, np.int64),
            trace_precisions=np.concatenate(self._values) if self._values else np.zeros(0),
        )
        self._evaluations, self._values = [], []
        return record

    def end_run(self, problem: Problem) -> None:
        self.take(problem)


def scenario_paths(folder: Path, function_id: int, dimension: int) -> tuple[Path, Path]:
    """The JSON file and the data file of one function at one dimension."""
    data = Path(f"data_f{function_id}") / f"IOHprofiler_f{function_id}_DIM{dimension}.dat"
    return folder / f"IOHprofiler_f{function_id}_DIM{dimension}.json", folder / data


def _write_atomically(path: Path, text: str) -> None:
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_text(text)
    os.replace(temporary, path)


def _run_block_offsets(data_path: Path) -> list[int]:
    """Byte offsets at which the run blocks of a data file start."""
    offsets, position = [], 0
    with data_path.open("rb") as stream:
        for line in stream:
            if line.decode() == _HEADER:
                offsets.append(position)
            position += len(line)
    offsets.append(position)
    return offsets


class _Scenario:
    """The JSON and data file of one function at one dimension, opened for appending runs."""

    def __init__(self, folder: Path, meta: dict[str, Any], dimension: int) -> None:
        self.json_path, self.data_path = scenario_paths(folder, meta["function_id"], dimension)
        relative = self.data_path.relative_to(folder).as_posix()
        if self.json_path.exists():
            stored = json.loads(self.json_path.read_text())
            self._check_same_experiment(stored, meta)
            self.meta = stored
        else:
            self.meta = {**meta, "scenarios": [{"dimension": dimension, "path": relative, "runs": []}]}
        self.runs: list[dict[str, Any]] = self.meta["scenarios"][0]["runs"]
        self._cut_unlisted_runs()

    def _check_same_experiment(self, stored: dict[str, Any], meta: dict[str, Any]) -> None:
        for key, value in meta.items():
            if key != "version" and stored.get(key) != value:
                raise ValueError(f"{self.json_path} holds runs of another experiment ({key}: {stored.get(key)!r}, "
                                 f"now {value!r}); write into another folder")

    def _cut_unlisted_runs(self) -> None:
        if not self.data_path.exists():
            if self.runs:
                raise ValueError(f"{self.data_path} is missing but {self.json_path} lists {len(self.runs)} runs")
            return
        offsets = _run_block_offsets(self.data_path)
        blocks = len(offsets) - 1
        if blocks < len(self.runs):
            raise ValueError(f"{self.data_path} holds {blocks} runs but {self.json_path} lists {len(self.runs)}")
        if blocks > len(self.runs):
            with self.data_path.open("r+b") as stream:
                stream.truncate(offsets[len(self.runs)])

    def append(self, record: RunRecord, instance: int) -> None:
        self.data_path.parent.mkdir(parents=True, exist_ok=True)
        lines = [_HEADER]
        lines.extend(f"{number} {value!r}\n" for number, value in
                     zip(record.trace_evaluations.tolist(), record.trace_precisions.tolist()))
        with self.data_path.open("a") as stream:
            stream.writelines(lines)
        self.runs.append({"instance": instance, "evals": record.evaluations,
                          "best": {"evals": record.best_evaluation, "y": record.best_precision, "x": record.best_x}})
        _write_atomically(self.json_path, json.dumps(self.meta, indent=1) + "\n")


class IOHLogger:
    """Writes runs of tracked problems into ``folder`` in the IOHprofiler format.

    Attach it to a ``Problem``; every ``problem.reset()`` (or ``close()``) then writes the run that ended.
    ``attributes`` (str to str) are stored as experiment attributes; ``every_evaluation`` logs every
    evaluation instead of only the improvements.
    """

    def __init__(self, folder: str | os.PathLike[str], algorithm: str = "algorithm", algorithm_info: str = "", *,
                 attributes: dict[str, str] | None = None, every_evaluation: bool = False) -> None:
        self.folder = Path(folder)
        self.algorithm = algorithm
        self.algorithm_info = algorithm_info
        self.attributes = dict(attributes or {})
        self.every_evaluation = every_evaluation
        self._recorder = RunRecorder(every_evaluation)
        self._scenarios: dict[tuple[int, int], _Scenario] = {}

    def _meta(self, info: ProblemInfo) -> dict[str, Any]:
        attributes = {**info.attributes, **self.attributes}
        return {
            "version": _version(),
            "suite": info.suite,
            "function_id": info.function_id,
            "function_name": info.function_name,
            "maximization": False,
            "algorithm": {"name": self.algorithm, "info": self.algorithm_info},
            "attributes": list(COLUMNS),
            "experiment_attributes": [{key: str(value)} for key, value in sorted(attributes.items())],
        }

    def _scenario(self, info: ProblemInfo, dimension: int) -> _Scenario:
        key = (info.function_id, dimension)
        if key not in self._scenarios:
            self.folder.mkdir(parents=True, exist_ok=True)
            self._scenarios[key] = _Scenario(self.folder, self._meta(info), dimension)
        return self._scenarios[key]

    def finished_runs(self, info: ProblemInfo, dimension: int) -> int:
        """How many runs of this function and dimension the folder already holds."""
        return len(self._scenario(info, dimension).runs)

    def write_run(self, info: ProblemInfo, dimension: int, record: RunRecord) -> None:
        """Append one finished run (a run without evaluations is not logged)."""
        if record.evaluations > 0:
            self._scenario(info, dimension).append(record, info.instance)

    def observe(self, problem: Problem, first_evaluation: int, values: np.ndarray, improved: np.ndarray) -> None:
        self._recorder.observe(problem, first_evaluation, values, improved)

    def end_run(self, problem: Problem) -> None:
        self.write_run(problem.info, problem.dimension, self._recorder.take(problem))


@dataclass
class LoggedRun:
    """One run read back from a log folder."""

    suite: str
    algorithm: str
    algorithm_info: str
    function_id: int
    function_name: str
    dimension: int
    run: int
    evaluations: int
    best_precision: float
    trace_evaluations: np.ndarray
    trace_precisions: np.ndarray
    attributes: dict[str, str] = field(default_factory=dict)


def _data_blocks(path: Path, count: int) -> list[tuple[np.ndarray, np.ndarray]]:
    """The first ``count`` run blocks of a data file (what follows is an unfinished run)."""
    blocks: list[tuple[list[int], list[float]]] = []
    with path.open() as stream:
        for line in stream:
            if line == _HEADER:
                if len(blocks) == count:
                    break
                blocks.append(([], []))
            else:
                number, value = line.split()
                blocks[-1][0].append(int(number))
                blocks[-1][1].append(float(value))
    return [(np.array(numbers, dtype=np.int64), np.array(values)) for numbers, values in blocks]


def read_logs(folder: str | os.PathLike[str]) -> list[LoggedRun]:
    """Every run listed by the JSON files below ``folder`` (as written by ``IOHLogger``), in a stable order."""
    runs = []
    for json_path in sorted(Path(folder).rglob("IOHprofiler_f*_DIM*.json")):
        meta = json.loads(json_path.read_text())
        attributes = {key: value for entry in meta.get("experiment_attributes", []) for key, value in entry.items()}
        for scenario in meta["scenarios"]:
            blocks = _data_blocks(json_path.parent / scenario["path"], len(scenario["runs"]))
            for number, (run, (evaluations, precisions)) in enumerate(zip(scenario["runs"], blocks), start=1):
                runs.append(LoggedRun(meta["suite"], meta["algorithm"]["name"], meta["algorithm"]["info"],
                                      meta["function_id"], meta["function_name"], scenario["dimension"], number,
                                      run["evals"], run["best"]["y"], evaluations, precisions, attributes))
    return runs
