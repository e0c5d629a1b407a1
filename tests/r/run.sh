#!/usr/bin/env bash
# Builds the R package's source tarball (the library's sources inside), installs
# it into a private library under WORK, checks its per-target objects and its
# kreg against LIBRARY (the CMake build's libTarpo; the package compiles its
# own), runs its testthat tests, and runs R CMD check --as-cran on the tarball,
# offline, with its PDF manual.
#   run.sh PACKAGE_DIR LIBRARY WORK
set -euo pipefail
package=$1 library=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/library"
start=$(date +%s)
"$package/tools/build-package.sh" "$work" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
tarball=$(ls "$work"/tarpo_*.tar.gz)
export MAKEFLAGS=-j5
# Installed from the unpacked tarball, which keeps the objects for the check below.
mkdir -p "$work/source"
tar -xzf "$tarball" -C "$work/source"
if ! R CMD INSTALL --library="$work/library" "$work/source/tarpo" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  exit 1
fi
bash "$here/variant_objects.sh" "$work/source/tarpo/src"
R_LIBS="$work/library" Rscript --vanilla "$here/same_bits.R" "$library" >"$work/same_bits.log"
mkdir -p "$work/tests"
tar -xzf "$tarball" -C "$work/tests" tarpo/tests
(cd "$work/tests/tarpo/tests" &&
  R_LIBS="$work/library" Rscript --vanilla -e \
    'testthat::test_dir("testthat", package = "tarpo", load_package = "installed",
                        reporter = "summary", stop_on_failure = TRUE)' >"$work/tests.log" 2>&1) ||
  { cat "$work/tests.log"; exit 1; }
tail -n 3 "$work/tests.log"

# Offline: the incoming checks without their remote lookups, no URL or time
# lookups.  The manual is typeset in Times (Debian's texlive-latex-base and
# texlive-fonts-recommended), since R's default code font, Inconsolata, comes
# only with texlive-fonts-extra (1.4 GB installed).
export _R_CHECK_CRAN_INCOMING_REMOTE_=false \
  _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_SYSTEM_CLOCK_=false \
  _R_CHECK_URLS_USE_CURL_=false R_LIBS="$work/library" R_RD4PDF="times,hyper"
(cd "$work" && R CMD check --as-cran "$tarball" >"$work/check.log" 2>&1) ||
  { cat "$work/check.log"; exit 1; }
# Only the notes this offline machine causes are allowed.
notes=$(grep -E '\.\.\. (NOTE|WARNING|ERROR)$' "$work/check.log" |
  grep -v -E 'checking CRAN incoming feasibility|checking for future file timestamps' || true)
if [ -n "$notes" ]; then
  cat "$work/tarpo.Rcheck/00check.log"
  exit 1
fi
grep -E '^Status:' "$work/check.log"
echo "R package: built, installed, tested and checked in $(( $(date +%s) - start )) s"
