#!/usr/bin/env bash
# Builds the source package tarpo_<version>.tar.gz into OUT_DIR (default: the
# working directory): stages a copy of R/tarpo, copies the library's sources
# and headers into its src/lib, and runs R CMD build on the stage.  The source
# tree is left as it was.
#   R/tarpo/tools/build-package.sh [OUT_DIR]
set -euo pipefail
package=$(cd "$(dirname "$0")/.." && pwd)
repo=$(cd "$package/../.." && pwd)
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp -R "$package" "$stage/tarpo"
rm -rf "$stage/tarpo/src/lib"
rm -f "$stage"/tarpo/src/*.o "$stage"/tarpo/src/*.so
mkdir -p "$stage/tarpo/src/lib"
cp -R "$repo/include" "$stage/tarpo/src/lib/include"
(cd "$repo" && find src -name '*.cpp' -o -name '*.h') | while read -r file; do
  mkdir -p "$stage/tarpo/src/lib/$(dirname "$file")"
  cp "$repo/$file" "$stage/tarpo/src/lib/$file"
done
# The package compiles its own console sink (through R's output) in place of the
# library's, and only the baseline variant of the vector code (R gives every
# unit the same flags; Makevars defines TARPO_BASELINE_ONLY); the per-target
# units and the vector-math entry points of the unit tests are left out.
# Everything else is listed in Makevars.
replaced='src/common/console_streams.cpp src/common/library_main.cpp
  src/regression/sweep_avx2.cpp src/regression/sweep_avx512.cpp
  src/regression/scaled_sweep_avx2.cpp src/regression/scaled_sweep_avx512.cpp
  src/archimedean/nested_gumbel_lanes_avx2.cpp src/archimedean/nested_gumbel_lanes_avx512.cpp
  src/simd/array_math_baseline.cpp src/simd/array_math_avx2.cpp src/simd/array_math_avx512.cpp'
for file in $replaced; do rm "$stage/tarpo/src/lib/$file"; done

# The vector lanes silence -Wpsabi with a pragma, which R CMD check refuses in
# a package; R's flags name no vector extension, so the copy goes without it.
sed -i '/#pragma GCC diagnostic ignored "-Wpsabi"/d' "$stage/tarpo/src/lib/src/simd/lanes.h"

# Every remaining library unit must be in the object list, so that a new source
# file cannot silently go missing from the package.
listed=$(sed -n 's/^ *\(lib\/[^ ]*\)\.o.*/\1.cpp/p' "$package/src/Makevars" | sort)
present=$(cd "$stage/tarpo/src" && find lib -name '*.cpp' | sort)
if [ "$listed" != "$present" ]; then
  echo "R/tarpo/src/Makevars does not list the library's sources:" >&2
  diff <(echo "$listed") <(echo "$present") >&2 || true
  exit 1
fi

cd "$stage"
R CMD build --no-build-vignettes tarpo
mv tarpo_*.tar.gz "$out/"
ls "$out"/tarpo_*.tar.gz
