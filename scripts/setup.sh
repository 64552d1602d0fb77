#!/usr/bin/env bash
# One-time set-up on a fresh machine: Debian packages, a virtual environment, the installed package.
# Safe to run again; each step skips what is already there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
debian_packages=(g++ libyaml-cpp-dev libgtest-dev)

missing=()
for package in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "== installing Debian packages: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

if [[ ! -x "$venv/bin/python" ]]; then
    echo "== creating virtual environment $venv"
    python3 -m venv "$venv"
fi
echo "== installing build and test requirements"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q "scikit-build-core>=0.10" "pybind11>=3,<4" "cmake>=3.24" ninja numpy pytest

echo "== building and installing tolvarine"
"$venv/bin/python" -m pip install -q --no-build-isolation "$root"
