#!/usr/bin/env bash
# The Python tests against the library of the asan preset (build-asan), with
# the sanitizer runtime preloaded into the interpreter: the tree and recipe of
# scripts/sanitize.sh, restricted to the Python test.  A read or write outside
# any array the package hands the library, or undefined behaviour, fails it.
#   bash python/asan-check.sh [asan|asan-clang]    (default asan)
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/sanitize.sh" "${1:-asan}" -R '^python$'
