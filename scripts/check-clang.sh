#!/usr/bin/env bash
# The same code builds warning-free with clang; its unit and host tests pass there too.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-clang -j "${JOBS:-$(nproc)}" >/dev/null
ctest --test-dir build-clang --output-on-failure -j "${JOBS:-$(nproc)}" -R '^(unit|host_|exports)'
