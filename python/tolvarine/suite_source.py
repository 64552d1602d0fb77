"""Picklable names of suites (a shipped collection or a suite specification file) and the one place that builds them."""

from __future__ import annotations

import functools
import re
import threading
from dataclasses import dataclass
from pathlib import Path

from . import _tolvarine as tv

_COLLECTION_NAME = re.compile(r"^(\d{4})_v(\d+)$")
_MEMBER_LOCK = threading.Lock()
_SUITE_LOCK = threading.Lock()


@dataclass(frozen=True)
class SuiteSource:
    """A suite by name: a shipped collection (``year``, ``version``) or a suite specification file (``path``)."""

    year: int | None = None
    version: int | None = None
    path: str | None = None

    def __post_init__(self) -> None:
        if (self.path is None) == (self.year is None or self.version is None):
            raise ValueError("a suite source is either a collection (year and version) or a file path")

    @classmethod
    def parse(cls, text: str) -> SuiteSource:
        """``2025_v1`` names a collection; anything else is the path of a suite specification file."""
        match = _COLLECTION_NAME.match(text)
        if match:
            return cls(year=int(match[1]), version=int(match[2]))
        path = Path(text)
        if not path.is_file():
            raise ValueError(f"{text} is neither a collection name like 2025_v1 nor a suite specification file")
        return cls(path=str(path.resolve()))

    @property
    def name(self) -> str:
        """``2025_v1`` for a collection, the file name without its extension for a file."""
        if self.path is not None:
            return Path(self.path).stem
        return f"{self.year}_v{self.version}"

    def suite(self, dimension: int) -> tv.BenchmarkSuite:
        """The suite at ``dimension``, built once per process."""
        return open_suite(self, dimension)

    def function(self, dimension: int, member: int) -> tv.BenchmarkFunction:
        """Member ``member`` (from 1) of the suite at ``dimension``; safe to call from several threads."""
        suite = self.suite(dimension)
        with _MEMBER_LOCK:
            return suite.function(member)


@functools.cache
def open_suite(source: SuiteSource, dimension: int) -> tv.BenchmarkSuite:
    """Build a suite; every suite of the experiment workflow is made here, once per process and dimension.

    Workers build their suites quietly: the "generated" line would repeat once per process among the results.
    """
    with _SUITE_LOCK:
        previous = tv.set_suite_report(tv.SuiteReport.Silent)
        try:
            if source.path is not None:
                return tv.make_benchmark_suite(source.path, dimension)
            return tv.suite_collection_benchmark_suite(source.year, source.version, dimension)
        finally:
            tv.set_suite_report(previous)
