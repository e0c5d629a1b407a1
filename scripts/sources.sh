#!/usr/bin/env bash
# Lists the C and C++ sources that follow .clang-format.
cd "$(dirname "$0")/.." && git ls-files --cached --others --exclude-standard \
  -- '*.c' '*.h' '*.cpp' '*.hpp' | while read -r f; do [ -f "$f" ] && echo "$f"; done
