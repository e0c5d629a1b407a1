#!/usr/bin/env bash
# The sanitizer trees, each a preset of CMakePresets.json, configured, built and
# tested the same way by this script and by python/asan-check.sh:
#   asan        gcc, AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)
#   asan-clang  the same under clang (build-asan-clang)
#   tsan        gcc, ThreadSanitizer (build-tsan)
# Every test of each tree runs: unit, host, demo, reliability and corpus-replay
# programs instrumented, Python and R with the runtime preloaded (not under
# ThreadSanitizer).  Any sanitizer report, leaks included, fails the test.
#   usage: bash scripts/sanitize.sh [PRESET]...   (default: asan asan-clang tsan)
#          bash scripts/sanitize.sh PRESET -R REGEX   only the tests matching REGEX
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
presets=()
while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do
  presets+=("$1")
  shift
done
[ ${#presets[@]} -gt 0 ] || presets=(asan asan-clang tsan)

for preset in "${presets[@]}"; do
  case "$preset" in
    asan | asan-clang | tsan) ;;
    *)
      echo "unknown sanitizer preset: $preset" >&2
      exit 2
      ;;
  esac
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  ctest --preset "$preset" -j "$jobs" "$@"
done
