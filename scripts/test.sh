#!/usr/bin/env bash
# Set up (see setup.sh), then run every test: the C++ tests through ctest and the Python tests through pytest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
"$root/scripts/setup.sh"

export PATH="$venv/bin:$PATH"
jobs="$(nproc 2>/dev/null || echo 2)"
build="$root/build/ctest"

echo "== C++ tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOLVARINE_BUILD_TESTS=ON -DTOLVARINE_BUILD_PYTHON=OFF -DTOLVARINE_BUILD_BENCH=ON -DTOLVARINE_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== Python tests"
# Run from the tests folder so that the installed package, not the source tree, is imported.
cd "$root/tests/python"
python -m pytest -c "$root/pyproject.toml" --rootdir "$root" "$root/tests/python"
