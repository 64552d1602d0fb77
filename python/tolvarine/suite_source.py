"""Picklable names of suites (a shipped collection or a suite specification file), the one parser of collection
names and the one place that builds suites."""

from __future__ import annotations

import functools
import re
import threading
from dataclasses import dataclass
from pathlib import Path

from . import _tolvarine as tv

_COLLECTION_NAME = re.compile(r"^([0-9]{4})_v([0-9]+)$", re.IGNORECASE)
_MEMBER_LOCK = threading.Lock()
_SUITE_LOCK = threading.Lock()


def collection_name(year: int, version: int) -> str:
    """The name a collection is written by, such as "2025_v1"."""
    return f"{year}_v{version}"


def parse_collection_name(text: str) -> tuple[int, int] | None:
    """(year, version) of a collection name like 2025_v1; None for any other text."""
    match = _COLLECTION_NAME.match(text)
    return (int(match[1]), int(match[2])) if match else None


def _visible_collections() -> str:
    names = [collection_name(entry.year, entry.version) for entry in tv.list_suite_collections()]
    return ", ".join(names) if names else "none (set TOLVARINE_SUITE_DIR to a folder holding files like 2025_v1.yaml)"


@dataclass(frozen=True)
class SuiteSource:
    """A suite by name: a shipped collection (``year``, ``version``) or a suite specification file (``path``).

    ``strict`` refuses keys that the specification file does not know (by default each is a warning).
    """

    year: int | None = None
    version: int | None = None
    path: str | None = None
    strict: bool = False

    def __post_init__(self) -> None:
        if (self.path is None) == (self.year is None or self.version is None):
            raise ValueError("a suite source is either a collection (year and version) or a file path")

    @classmethod
    def parse(cls, text: str, *, strict: bool = False) -> SuiteSource:
        """``2025_v1`` names a collection; anything else is the path of a suite specification file."""
        collection = parse_collection_name(text)
        if collection is not None:
            return cls(*collection, strict=strict)
        path = Path(text)
        if not path.is_file():
            raise ValueError(f"{text} is neither a collection name like 2025_v1 nor a suite specification file")
        return cls(path=str(path.resolve()), strict=strict)

    @property
    def name(self) -> str:
        """``2025_v1`` for a collection, the file name without its extension for a file."""
        if self.year is None or self.version is None:
            return Path(str(self.path)).stem
        return collection_name(self.year, self.version)

    def spec(self) -> tv.SuiteSpec:
        """The suite's specification; an unknown collection is a ValueError that names the visible ones."""
        if self.year is None or self.version is None:
            return tv.load_suite_spec(str(self.path), strict=self.strict)
        try:
            return tv.suite_collection_spec(self.year, self.version, strict=self.strict)
        except ValueError as error:
            if str(error).startswith("unsupported Tolvarine suite collection"):
                raise ValueError(f"{error}; visible collections: {_visible_collections()}") from None
            raise

    def build(self, dimension: int) -> tv.BenchmarkSuite:
        """A new suite at ``dimension``, announced where ``set_suite_report`` sends it; a dimension the suite
        does not support is a ValueError that names those it does."""
        spec = self.spec()
        try:
            return tv.BenchmarkSuite(spec, dimension)
        except ValueError as error:
            # A member over the size budget names the dimension among the fields that multiply; it is not a mismatch.
            if "dimension" not in str(error) or str(error).startswith("suite member exceeds"):
                raise
            raise ValueError(f"{self.name} does not support dimension {dimension}; "
                             f"supported dimensions: {spec.supported_dimensions}") from None

    def suite(self, dimension: int) -> tv.BenchmarkSuite:
        """The suite at ``dimension``, built once per process, quietly."""
        return open_suite(self, dimension)

    def function(self, dimension: int, member: int) -> tv.BenchmarkFunction:
        """Member ``member`` (from 1) of the suite at ``dimension``; safe to call from several threads."""
        suite = self.suite(dimension)
        with _MEMBER_LOCK:
            return suite.function(member)


@functools.cache
def open_suite(source: SuiteSource, dimension: int) -> tv.BenchmarkSuite:
    """The experiment workflow's suite: built once per process and dimension.

    Workers build their suites quietly: the "generated" line would repeat once per process among the results.
    """
    with _SUITE_LOCK:
        previous = tv.set_suite_report(tv.SuiteReport.Silent)
        try:
            return source.build(dimension)
        finally:
            tv.set_suite_report(previous)
