#!/usr/bin/env bash
# Every host test, the hostile-input host and the demo under valgrind memcheck, on the
# release build: any memory error or leak fails the run.
#   usage: bash scripts/valgrind.sh [BUILD-DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
library="$build/libTarpo.so"
[ -f "$library" ] || { echo "no $library: build first" >&2; exit 2; }
status=0
for host in "$build"/tests/host_* "$build"/tests/reliability/reliability_bad_inputs \
  "$build"/examples/tarpo_demo; do
  [ -f "$host" ] && [ -x "$host" ] || continue
  printf 'valgrind %s ... ' "$(basename "$host")"
  if valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --track-origins=yes \
    "$host" "$library" >"$build/valgrind-$(basename "$host").log" 2>&1; then
    echo ok
  else
    echo "FAILED (see $build/valgrind-$(basename "$host").log)"
    tail -40 "$build/valgrind-$(basename "$host").log"
    status=1
  fi
done
exit $status
