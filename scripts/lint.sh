#!/usr/bin/env bash
# Checks of form and types, with their settings in the repository: ruff and mypy (pyproject.toml) on the Python
# package and its type stubs (ruff on the scripts, benchmarks and the documentation's code too), and clang-format
# (.clang-format) on the C++ sources. Needs the checkers that `scripts/setup.sh test` installs; scripts/test.sh
# runs it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
# One version for everyone: each release lays some code out differently. Debian 12 and 13 both have this one.
clang_format=clang-format-19
cd "$root"

echo "== ruff"
"$venv/bin/ruff" check python/tolvarine scripts bench docs

echo "== mypy (strict) on the package and its type stubs"
"$venv/bin/mypy"

echo "== C++ layout ($clang_format, .clang-format)"
if ! command -v "$clang_format" >/dev/null; then
    echo "$clang_format is missing: scripts/setup.sh test installs it" >&2
    exit 1
fi
mapfile -t sources < <(find src include python tests/cpp bench \( -name '*.cpp' -o -name '*.hpp' \) | sort)
"$clang_format" --dry-run --Werror "${sources[@]}"
