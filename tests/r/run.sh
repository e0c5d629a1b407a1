#!/usr/bin/env bash
# Installs the R package into WORK and runs its tests with Rscript against LIBRARY.
#   run.sh PACKAGE_DIR LIBRARY WORK [TEST...]
# TARPO_RSCRIPT_PRELOAD (a sanitizer runtime, from a sanitizer build) is preloaded
# into Rscript only, not into the compiler that builds the bridge.
set -euo pipefail
package=$1 library=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/library"
# Installed from a copy, so that compiling the bridge leaves nothing in the source tree.
cp -R "$package" "$work/source"
rm -f "$work"/source/src/*.o "$work"/source/src/*.so
if ! R CMD INSTALL --library="$work/library" "$work/source" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  exit 1
fi
export R_LIBS="$work/library" TARPO_LIBRARY="$library"
cd "$work/source/tests"
if [ $# -eq 0 ]; then
  set -- $(ls ./*.R | grep -v '/helpers\.R$')
fi
status=0
for test in "$@"; do
  echo "== ${test#./}"
  # The library's own console lines go to descriptor 1 as well; keep them out of
  # the report unless the test fails.
  if ! env ${TARPO_RSCRIPT_PRELOAD:+LD_PRELOAD="$TARPO_RSCRIPT_PRELOAD"} Rscript --vanilla "$(basename "$test")" >"$work/$(basename "$test").log" 2>&1; then
    cat "$work/$(basename "$test").log"
    status=1
  else
    tail -n 1 "$work/$(basename "$test").log"
  fi
done
exit $status
