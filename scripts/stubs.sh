#!/usr/bin/env bash
# Regenerates the type stubs python/tolvarine/_tolvarine.pyi from the installed module (run scripts/setup.sh
# first). With --check, changes nothing and fails when the stubs differ from the module.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
stub="$root/python/tolvarine/_tolvarine.pyi"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# From an empty folder, so that the installed package is imported rather than the source tree.
(cd "$work" && "$venv/bin/pybind11-stubgen" tolvarine._tolvarine -o "$work/out" --exit-code)
# Enum members named None cannot be written in Python source; they stay reachable through getattr.
sed -E -e '/^ *None: /d' -e "s/'None', //" "$work/out/tolvarine/_tolvarine.pyi" >"$work/_tolvarine.pyi"
"$venv/bin/python" -c "import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])" "$work/_tolvarine.pyi"

if [[ "${1:-}" == "--check" ]]; then
    if ! diff -u "$stub" "$work/_tolvarine.pyi"; then
        echo "the type stubs differ from the module: run scripts/stubs.sh and commit $stub" >&2
        exit 1
    fi
else
    cp "$work/_tolvarine.pyi" "$stub"
    echo "wrote $stub"
fi
