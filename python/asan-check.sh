#!/usr/bin/env bash
# Runs the Python tests against a library built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a read or write outside any array the package
# hands the library, or undefined behaviour, aborts the run.
#   bash python/asan-check.sh [build directory]    (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
sanitizers=-fsanitize=address,undefined
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" -DTARPO_BUILD_TESTS=OFF \
  -DTARPO_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target Tarpo >/dev/null
# The interpreter is not instrumented: the runtimes are preloaded, and leak
# reports (the interpreter keeps memory until exit) are off.
LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)" \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  TARPO_LIBRARY="$(cd "$build" && pwd)/libTarpo.so" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
