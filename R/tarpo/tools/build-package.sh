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
# library's; the vector-math entry points of the unit tests are left out.
replaced='src/common/console_streams.cpp src/common/library_main.cpp
  src/simd/array_math_baseline.cpp src/simd/array_math_avx2.cpp src/simd/array_math_avx512.cpp'
for file in $replaced; do rm "$stage/tarpo/src/lib/$file"; done

# A few units silence a warning with a pragma (-Wpsabi in the vector lanes,
# -Wmaybe-uninitialized around the AVX-512 intrinsics), which R CMD check
# refuses in a package; R's flags enable neither warning, so the copy goes
# without them.
find "$stage/tarpo/src/lib" -name '*.cpp' -o -name '*.h' |
  xargs sed -i '/#pragma GCC diagnostic ignored/d'

# Every remaining library unit must be compiled, listed in Makevars or included
# by one of the package's wrapper units (the per-target units and their
# dispatchers), so that a new source file cannot silently go missing.
listed=$( (sed -n 's/^ *\(lib\/[^ ]*\)\.o.*/\1.cpp/p' "$package/src/Makevars"
  sed -n 's/^#include "\(lib\/.*\.cpp\)"$/\1/p' "$package"/src/*.cpp) | sort -u)
present=$(cd "$stage/tarpo/src" && find lib -name '*.cpp' | sort)
if [ "$listed" != "$present" ]; then
  echo "R/tarpo/src/Makevars and the wrapper units do not compile the library's sources:" >&2
  diff <(echo "$listed") <(echo "$present") >&2 || true
  exit 1
fi

cd "$stage"
R CMD build --no-build-vignettes tarpo
mv tarpo_*.tar.gz "$out/"
ls "$out"/tarpo_*.tar.gz
