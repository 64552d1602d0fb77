#!/usr/bin/env bash
# Set-up on a fresh machine: Debian packages, a virtual environment, the installed package.
# Safe to run again: missing packages and a missing or broken environment are made anew; the package is rebuilt
# in one persistent build folder, so a rerun recompiles only what changed. That folder also holds the C++ tests
# and benchmarks, which scripts/test.sh runs from there without compiling the library a second time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
venv="${TOLVARINE_VENV:-$root/.venv}"
build="$root/build/tolvarine"
source "$root/scripts/debian_packages.sh"
debian_packages=(g++ libyaml-cpp-dev libgtest-dev)

step() { echo "== $*"; }
elapsed() {
    local seconds=$((SECONDS - $1))
    if ((seconds >= 60)); then echo "$((seconds / 60)) min $((seconds % 60)) s"; else echo "$seconds s"; fi
}
started=$SECONDS

step "checking Debian packages: ${debian_packages[*]}, python3-venv, python3-dev"
wanted=("${debian_packages[@]}")
# The interpreter needs venv (with ensurepip) and its C headers; Debian splits both out of python3.
python3 -c "import ensurepip, venv" 2>/dev/null || wanted+=(python3-venv)
python3 -c "import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h')))" ||
    wanted+=(python3-dev)
install_debian_packages "${wanted[@]}"

if ! "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
    step "creating virtual environment $venv"
    python3 -m venv --clear "$venv"
fi
step "installing build and test requirements from PyPI into $venv"
"$venv/bin/python" -m pip install -q --upgrade pip
# The type stubs in python/tolvarine are generated with this pybind11 and checked against the module in the tests.
"$venv/bin/python" -m pip install -q "scikit-build-core>=0.10" "pybind11==3.1.0" "cmake>=3.24" ninja
# The package's requirements and its test extra ahead of the package, so that the compile below prints only the build.
"$venv/bin/python" - "$root/pyproject.toml" <<'EOF' >"$venv/requirements.txt"
import re, sys, tomllib
with open(sys.argv[1], "rb") as file:
    project = tomllib.load(file)["project"]
extras = project["optional-dependencies"]

def requirements(extra):
    # An extra may name others of this package ("tolvarine[plot,dask]"); those are expanded, not fetched.
    for requirement in extras[extra]:
        if own := re.fullmatch(r"tolvarine\[(.*)\]", requirement):
            for name in own.group(1).split(","):
                yield from requirements(name.strip())
        else:
            yield requirement

print("\n".join(project["dependencies"] + list(requirements("test"))))
EOF
"$venv/bin/python" -m pip install -q -r "$venv/requirements.txt"

if [[ -f "$build/CMakeCache.txt" ]]; then
    step "compiling what changed in $build"
else
    step "compiling the library, the Python module, the C++ tests and the benchmarks in $build"
    echo "   (about 60 files: several minutes on two cores; later runs recompile only what changed)"
fi
compile_started=$SECONDS
# pip -v passes on CMake's and Ninja's own progress lines ("[12/64] Building CXX object ...").
if ! "$venv/bin/python" -m pip install -v --no-deps --no-build-isolation \
    -C build-dir="$build" \
    -C cmake.define.TOLVARINE_BUILD_TESTS=ON \
    -C cmake.define.TOLVARINE_BUILD_BENCH=ON \
    -C cmake.define.TOLVARINE_WERROR="${TOLVARINE_WERROR:-OFF}" \
    "$root"; then
    echo "== build failed after $(elapsed "$compile_started")" >&2
    exit 1
fi
step "compiled and installed in $(elapsed "$compile_started") (set-up took $(elapsed "$started"))"
