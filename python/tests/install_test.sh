#!/usr/bin/env bash
# Installs the package as a user does, offline: a platform wheel built by pip
# from a copy of python/ that holds stale build products (which must not reach
# the wheel), installed into a fresh venv, imported from an unrelated folder
# with no environment variable.
#   bash python/tests/install_test.sh <repository root> <scratch directory>
set -euo pipefail
root=$(cd "$1" && pwd)
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

cp -r "$root/python" "$scratch/python"
rm -rf "$scratch/python/tests"
mkdir -p "$scratch/python/build/lib/tarpo" "$scratch/python/tarpo.egg-info"
echo "stale" > "$scratch/python/build/lib/tarpo/libTarpo.so"
echo "stale" > "$scratch/python/tarpo/libTarpo.so"
echo "Name: stale" > "$scratch/python/tarpo.egg-info/PKG-INFO"

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
export TARPO_SOURCE_DIR=$root TARPO_BUILD_JOBS=${TARPO_BUILD_JOBS:-4}
unset TARPO_LIBRARY LD_LIBRARY_PATH PYTHONPATH
"$scratch/venv/bin/pip" wheel --no-build-isolation --no-index --no-deps -q \
  -w "$scratch/wheels" "$scratch/python"
wheel=$(ls "$scratch"/wheels/tarpo-*.whl)
case $wheel in
  *-none-any.whl) echo "not a platform wheel: $wheel"; exit 1 ;;
esac
"$scratch/venv/bin/pip" install --no-index --no-deps -q "$wheel"

mkdir -p "$scratch/elsewhere" && cd "$scratch/elsewhere"
"$scratch/venv/bin/python" - "$scratch/venv" <<'PY'
import sys, zipfile, glob
import tarpo
venv = sys.argv[1]
path = tarpo.library_path()
assert path.startswith(venv + "/lib/") and path.endswith("/tarpo/libTarpo.so"), path
assert tarpo.tau_ec([0, 2, 1]) == 1 / 3
assert tarpo.kendall_tau([1, 2, 2, 3], [1, 3, 2, 3]) > 0
names = zipfile.ZipFile(glob.glob(venv + "/../wheels/*.whl")[0]).namelist()
assert not [n for n in names if "egg-info" in n or n.startswith("build/")], names
assert "tarpo/py.typed" in names, names
PY
# TARPO_LIBRARY still wins over the bundled copy.
test "$(TARPO_LIBRARY=/nonexistent/libTarpo.so "$scratch/venv/bin/python" -c \
  'import tarpo
try:
    tarpo.library_path()
except tarpo.LibraryNotFoundError as e:
    print("refused" if "/nonexistent/libTarpo.so" in str(e) else e)')" = refused
# Nothing was written into the package's sources.
test ! -e "$root/python/build" && ! ls -d "$root"/python/*.egg-info 2>/dev/null
echo "install ok: $wheel"
