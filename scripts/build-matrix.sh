#!/usr/bin/env bash
# Builds the library as a packager would, in every sanitizer configuration:
# {gcc, clang} x {address,undefined; thread} x {Release, RelWithDebInfo, Debug},
# with the distribution's own compiler and linker flags (dpkg-buildflags, when
# present) and warnings not treated as errors.  Only the library target is
# built; build-matrix/<compiler>-<sanitizers>-<type> keeps each tree, so a rerun
# rebuilds only what changed.  Entries run JOBS at a time, one compile job each.
#   usage: bash scripts/build-matrix.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

if command -v dpkg-buildflags >/dev/null; then
  export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
fi

build_one() {  # compiler sanitizers build-type
  local cc=$1 sanitize=$2 type=$3 cxx
  case "$cc" in gcc) cxx=g++ ;; clang) cxx=clang++ ;; esac
  local tree="build-matrix/$cc-${sanitize//,/-}-$type"
  mkdir -p "$tree"
  if cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DTARPO_SANITIZE="$sanitize" -DTARPO_WARNINGS_AS_ERRORS=OFF \
    >"$tree/configure.log" 2>&1 &&
    cmake --build "$tree" --target Tarpo >"$tree/build.log" 2>&1; then
    local warnings
    warnings=$(grep -c 'warning:' "$tree/build.log" || true)
    printf '%-6s %-18s %-15s ok (%s warnings)\n' "$cc" "$sanitize" "$type" "$warnings"
  else
    printf '%-6s %-18s %-15s FAILED (logs: %s)\n' "$cc" "$sanitize" "$type" "$tree"
    tail -20 "$tree/configure.log" "$tree/build.log" 2>/dev/null
    return 1
  fi
}
export -f build_one

for cc in gcc clang; do
  for sanitize in address,undefined thread; do
    for type in Release RelWithDebInfo Debug; do
      echo "$cc $sanitize $type"
    done
  done
done | xargs -P "$jobs" -L 1 bash -c 'build_one "$@"' _
