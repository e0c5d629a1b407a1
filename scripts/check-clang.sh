#!/usr/bin/env bash
# The same code builds warning-free with clang (the clang preset, build-clang)
# and every test passes there too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs" >/dev/null
ctest --preset clang -j "$jobs"
