#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (the fuzz preset: clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, build-fuzz) and runs each from its committed
# seed corpus.  (The test trees replay that corpus too: CTest fuzz_replay_*.)
# Any crash, sanitizer report, leak, timeout or failed check fails the run; the
# input that caused it is kept as build-fuzz/artifacts/<target>-crash-*.
#
#   bash scripts/fuzz.sh                 fixed budget: FUZZ_RUNS executions per target
#   FUZZ_TIME=600 bash scripts/fuzz.sh   FUZZ_TIME seconds per target, random seed
#   bash scripts/fuzz.sh --merge         adds the new coverage of build-fuzz/corpus
#                                        to the committed seed corpus (fuzz/corpus)
#   FUZZ_TARGETS="fuzz_kreg" ...         only the named targets
# Targets run FUZZ_JOBS at a time (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz  # the fuzz preset's tree
jobs="${JOBS:-$(nproc)}"
runs="${FUZZ_RUNS:-30000}"
seed="${FUZZ_SEED:-1}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null

targets="${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}"
mkdir -p "$build/artifacts" "$build/logs"

if [ "${1:-}" = "--merge" ]; then
  for t in $targets; do
    mkdir -p "fuzz/corpus/$t" "$build/corpus/$t"
    # Edge coverage only: the committed seeds stay few and small.
    "$build/fuzz/$t" -merge=1 -use_counters=0 -max_len=1024 -close_fd_mask=3 "fuzz/corpus/$t" \
      "$build/corpus/$t" \
      2>"$build/logs/$t-merge.log"
  done
  exit 0
fi

if [ -n "${FUZZ_TIME:-}" ]; then
  budget="-max_total_time=$FUZZ_TIME"
  seed=0  # a random seed for each long run
else
  budget="-runs=$runs"
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_target() {
  local t="$1"
  mkdir -p "$build/corpus/$t"
  # New inputs go to build-fuzz/corpus; the committed seeds are only read.
  if "$build/fuzz/$t" $budget -seed="$seed" -max_len=1024 -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1; then
    local executed
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
    printf '%-26s ok  %s executions\n' "$t" "$executed"
  else
    printf '%-26s FAILED (log: %s)\n' "$t" "$build/logs/$t.log"
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' \
      "$build/logs/$t.log" | head -20
    return 1
  fi
}
export -f run_target
export build budget seed
status=0
printf '%s\n' $targets | xargs -P "${FUZZ_JOBS:-$jobs}" -I{} bash -c 'run_target {}' \
  | tee "$build/summary.txt" || status=1
exit $status
