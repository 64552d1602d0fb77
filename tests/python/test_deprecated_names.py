"""Old names still work for a while, each with a DeprecationWarning that names its replacement."""

import re

import pytest

import tolvarine as tv
from tolvarine import cli
from tolvarine.log_reader import LoggedRun

SUITE = tv.SuiteSource.parse("2025_v1")


def _logged_run():
    return LoggedRun("2025_v1", "random", "{}", 7, "f", 2, 1, 10, 0.5, None, None)


@pytest.mark.parametrize(
    ("old", "new", "replacement"),
    [
        (lambda: tv.ProblemInfo(7, "f").function_id, lambda: tv.ProblemInfo(7, "f").member, "ProblemInfo.member"),
        (lambda: tv.ProblemInfo(function_id=7, function_name="f"), lambda: tv.ProblemInfo(7, "f"), "use member"),
        (lambda: _logged_run().function_id, lambda: _logged_run().member, "LoggedRun.member"),
        (lambda: tv.Problem.from_suite(SUITE.suite(2), index=7).info,
         lambda: tv.Problem.from_suite(SUITE.suite(2), 7).info, "use member"),
        (lambda: cli.collection_spec((2025, 1)).suite_label, lambda: SUITE.spec().suite_label, "spec()"),
        (lambda: len(cli.open_suite((2025, 1), 2)), lambda: len(SUITE.suite(2)), "build(dimension)"),
    ],
    ids=["ProblemInfo.function_id", "ProblemInfo-keyword", "LoggedRun.function_id", "from_suite-index",
         "cli.collection_spec", "cli.open_suite"],
)
def test_old_names_warn_and_give_what_the_new_ones_give(old, new, replacement):
    with pytest.warns(DeprecationWarning, match=re.escape(replacement)):
        value = old()
    assert value == new()


def test_an_old_keyword_beside_its_new_name_is_refused():
    with pytest.raises(TypeError, match="takes member or its old name function_id, not both"):
        tv.ProblemInfo(7, "f", function_id=7)
