#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing.  The Python
# tests run on /usr/bin/python3, where Debian's modules live.
set -euo pipefail
packages=(
  cmake g++ clang clang-format libclang-rt-14-dev libgtest-dev libbenchmark-dev pkg-config valgrind
  python3-numpy python3-scipy python3-statsmodels python3-matplotlib python3-pytest
  python3-setuptools python3-pip python3-venv python3-mpmath
  python3-pandas python3-tqdm python3-sklearn python3-dask python3-distributed
  r-base-core r-cran-testthat r-cran-fcopulae r-cran-kernsmooth
  texlive-latex-base texlive-fonts-recommended
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
