"""Builds libTarpo from the repository's sources with CMake and bundles it in
the wheel, next to the package, where the package looks for it first.

The sources are the directory above this one, or TARPO_SOURCE_DIR.  Every
build product (CMake's tree, setuptools' build and egg-info folders) goes
to a temporary directory, so nothing from an earlier build can leak into a
wheel."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
LIBRARY_FILE = "libTarpo.so"

_scratch = Path(tempfile.mkdtemp(prefix="tarpo-build-"))
atexit.register(shutil.rmtree, _scratch, ignore_errors=True)


def _source_dir():
    source = Path(os.environ.get("TARPO_SOURCE_DIR") or HERE.parent).resolve()
    if not (source / "CMakeLists.txt").is_file() or not (source / "src").is_dir():
        sys.exit(f"tarpo: no libTarpo sources at {source} (a CMakeLists.txt and src/); "
                 f"set TARPO_SOURCE_DIR to the repository's root")
    return source


def _build_library():
    build = _scratch / "cmake"
    jobs = os.environ.get("TARPO_BUILD_JOBS") or str(min(6, len(os.sched_getaffinity(0))))
    subprocess.run(["cmake", "-S", str(_source_dir()), "-B", str(build),
                    "-DCMAKE_BUILD_TYPE=Release", "-DTARPO_BUILD_TESTS=OFF",
                    "-DTARPO_BUILD_EXAMPLES=OFF", "-DTARPO_BUILD_BENCHMARKS=OFF",
                    "-DTARPO_BUILD_FUZZERS=OFF"], check=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "Tarpo", "-j", jobs],
                   check=True)
    # The real file, not a symbolic link of a versioned name.
    return (build / LIBRARY_FILE).resolve()


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        target = Path(self.build_lib) / "tarpo" / LIBRARY_FILE
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(_build_library(), target)


class PlatformDistribution(Distribution):
    """A wheel holding a compiled library is tied to its platform."""

    def has_ext_modules(self):
        return True


commands = {"build_py": BuildWithLibrary}
try:
    from wheel.bdist_wheel import bdist_wheel

    class AnyPythonWheel(bdist_wheel):
        """The library is loaded with ctypes, not as an extension module: one
        wheel serves every Python 3 on the platform."""

        def get_tag(self):
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = AnyPythonWheel
except ImportError:  # no wheel package: setuptools' own tags, cpXY
    pass


setup(
    distclass=PlatformDistribution,
    cmdclass=commands,
    options={
        "build": {"build_base": str(_scratch / "build")},
        "egg_info": {"egg_base": str(_scratch)},
        "bdist_wheel": {"bdist_dir": str(_scratch / "wheel")},
    },
)
