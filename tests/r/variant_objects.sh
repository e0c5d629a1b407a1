#!/usr/bin/env bash
# Checks the R package's per-target objects (in SRC_DIR, the package's src/
# after an install from the unpacked source): each must hold vector code of
# its instruction set, so that the target pragma took effect, and none of the
# weak symbols it shares with the baseline units (inline functions of the
# standard library, which the linker may pick from any object) may hold an
# AVX instruction, which a processor without it would fault on.
#   variant_objects.sh SRC_DIR
set -euo pipefail
src=$1
case "$(uname -m)" in x86_64) ;; *) echo "no per-target objects on $(uname -m)"; exit 0 ;; esac
vex=$'\t''(v[a-z0-9]+|k[a-z]+[bwdq]) |%[yz]mm|%k[0-7]'
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
status=0
for object in "$src"/variant_*.o; do
  case "$object" in *avx512*) wide='%zmm' ;; *) wide='%ymm' ;; esac
  objdump -d --no-show-raw-insn "$object" >"$listing"
  if ! grep -q -E "$wide" "$listing"; then
    echo "$object: no $wide code; the target pragma did not take effect" >&2
    status=1
  fi
  for symbol in $(nm --defined-only "$object" | awk '$2 == "W" || $2 == "V" { print $3 }'); do
    objdump -d --no-show-raw-insn --disassemble="$symbol" "$object" >"$listing"
    if grep -q -E "$vex" "$listing"; then
      echo "$object: the weak symbol $(echo "$symbol" | c++filt) holds AVX code" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "per-target objects: vector code inside, baseline code in every shared symbol"
exit $status
