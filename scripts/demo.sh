#!/usr/bin/env bash
# Set up (see setup.sh), then run the demo of the library.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
"$root/scripts/setup.sh" demo

cd "$root"
"$venv/bin/python" -m tolvarine demo "$@"
