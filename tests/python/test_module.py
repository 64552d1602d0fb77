import os
import subprocess
import sys
from pathlib import Path

import pytest

import tolvarine

PACKAGE_DIR = Path(tolvarine.__file__).resolve().parent


def _import_and_report(env: dict[str, str]) -> str:
    code = "import os, tolvarine; print(repr(os.environ.get('TOLVARINE_SUITE_DIR')))"
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    return result.stdout.strip()


def _environment_without_suite_dir() -> dict[str, str]:
    return {key: value for key, value in os.environ.items() if key != "TOLVARINE_SUITE_DIR"}


def test_import_points_the_suite_directory_at_the_installed_collections():
    reported = _import_and_report(_environment_without_suite_dir())
    assert Path(eval(reported)).resolve() == PACKAGE_DIR / "suites"


@pytest.mark.parametrize("preset", ["", "/elsewhere"], ids=["empty", "path"])
def test_import_never_overwrites_a_preset_suite_directory(preset):
    env = _environment_without_suite_dir() | {"TOLVARINE_SUITE_DIR": preset}
    assert _import_and_report(env) == repr(preset)


def test_package_reexports_the_module_names():
    assert tolvarine.BasicF is tolvarine._tolvarine.BasicF
    assert tolvarine.__all__ and all(hasattr(tolvarine, name) for name in tolvarine.__all__)
