#!/usr/bin/env bash
# The unit, host, demo and reliability tests under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan), and the threaded test under
# ThreadSanitizer (build-tsan).  Any sanitizer report, leaks included, ends the
# test process with an error and fails this script.
#   usage: bash scripts/sanitize.sh [asan|tsan]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

configure() {  # build-dir sanitizers
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DTARPO_BUILD_BENCHMARKS=OFF -DTARPO_SANITIZE="$2" >/dev/null
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      # float-cast-overflow is not part of gcc's "undefined" group.
      configure build-asan address,undefined,float-cast-overflow
      cmake --build build-asan -j "$jobs" >/dev/null
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
        UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs" \
        -R '^(unit|host_.*|reliability_.*|demo)$'
      ;;
    tsan)
      configure build-tsan thread
      cmake --build build-tsan -j "$jobs" --target Tarpo reliability_threads >/dev/null
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -R '^reliability_threads$'
      ;;
    *)
      echo "unknown sanitizer build: $kind" >&2
      exit 2
      ;;
  esac
done
