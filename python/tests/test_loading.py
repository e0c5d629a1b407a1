"""Where the package finds libTarpo, and what it says when it cannot."""

import os
import shutil
import subprocess
import sys

import pytest

import tarpo
from conftest import PYTHON_DIR

PROBE = "import tarpo; print(tarpo.library_path())"


def run_python(code, cwd, package_root, **environment):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TARPO_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    if package_root is not None:
        env["PYTHONPATH"] = str(package_root)
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=120)


def copy_package(destination):
    shutil.copytree(PYTHON_DIR / "tarpo", destination / "tarpo",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    return destination / "tarpo"


def lay_out(kind, root, library):
    """A package at root/checkout/python with the library placed as `kind`
    says; returns (package root, extra environment, expected path)."""
    package_root = root / "checkout" / "python"
    package = copy_package(package_root)
    if kind == "environment":
        return package_root, {"TARPO_LIBRARY": library}, library
    if kind == "next to the package":
        shutil.copy(library, package / "libTarpo.so")
        return package_root, {}, str(package / "libTarpo.so")
    if kind == "build tree":
        build = root / "checkout" / "build"
        build.mkdir()
        shutil.copy(library, build / "libTarpo.so")
        return package_root, {}, str(build / "libTarpo.so")
    system = root / "system"
    system.mkdir()
    shutil.copy(library, system / "libTarpo.so.0")
    return package_root, {"LD_LIBRARY_PATH": str(system)}, "libTarpo.so.0"


@pytest.mark.parametrize("kind", ["environment", "next to the package", "build tree", "system"])
def test_each_place_of_the_search_is_used(kind, tmp_path, library):
    package_root, environment, expected = lay_out(kind, tmp_path, library)
    result = run_python(PROBE, tmp_path, package_root, **environment)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == expected


def test_environment_wins_over_a_copy_next_to_the_package(tmp_path, library):
    package = copy_package(tmp_path)
    (package / "libTarpo.so").write_bytes(b"not a library")
    result = run_python(PROBE, tmp_path, tmp_path, TARPO_LIBRARY=library)
    assert result.stdout.strip() == library


def test_missing_library_lists_every_place_looked_at(tmp_path):
    package = copy_package(tmp_path / "python")
    result = run_python("import tarpo\ntarpo.rho_ec([0])", tmp_path, tmp_path / "python")
    assert result.returncode != 0
    assert "LibraryNotFoundError: libTarpo.so was not found" in result.stderr
    for place in ("TARPO_LIBRARY: not set", f"next to the package: {package}/libTarpo.so",
                  f"build tree: {tmp_path}/build/libTarpo.so", "system library path: libTarpo.so"):
        assert place in result.stderr


def test_a_bad_tarpo_library_is_reported_not_skipped(tmp_path):
    bogus = tmp_path / "libTarpo.so"
    bogus.write_bytes(b"not a library")
    result = run_python(PROBE, tmp_path, PYTHON_DIR, TARPO_LIBRARY=str(bogus))
    assert result.returncode != 0
    assert f"TARPO_LIBRARY={bogus} could not be loaded" in result.stderr


def test_import_and_help_need_no_library(tmp_path):
    copy_package(tmp_path)
    result = run_python("import tarpo, pydoc; print(pydoc.render_doc(tarpo, renderer=pydoc.plaintext))",
                        tmp_path, tmp_path)
    assert result.returncode == 0, result.stderr
    assert "kernel_regression" in result.stdout and "TARPO_LIBRARY" in result.stdout


def test_every_public_function_has_a_numpy_style_docstring():
    for name in tarpo.__all__:
        item = getattr(tarpo, name)
        if callable(item) and not isinstance(item, type):
            assert item.__doc__ and "Returns\n    -------" in item.__doc__, name
