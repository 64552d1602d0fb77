#!/usr/bin/env bash
# Set-up on a fresh machine: Debian packages, a virtual environment, the installed package.
# Safe to run again: missing packages and a missing or broken environment are made anew; the package is rebuilt.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
debian_packages=(g++ libyaml-cpp-dev libgtest-dev)

missing=()
for package in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# The interpreter needs venv (with ensurepip) and its C headers; Debian splits both out of python3.
python3 -c "import ensurepip, venv" 2>/dev/null || missing+=(python3-venv)
python3 -c "import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h')))" ||
    missing+=(python3-dev)
if ((${#missing[@]})); then
    echo "== installing Debian packages: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if ! "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
    echo "== creating virtual environment $venv"
    python3 -m venv --clear "$venv"
fi
echo "== installing build requirements"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q "scikit-build-core>=0.10" "pybind11>=3,<4" "cmake>=3.24" ninja

echo "== building and installing tolvarine with its test requirements"
"$venv/bin/python" -m pip install -q --no-build-isolation "$root[test]"
