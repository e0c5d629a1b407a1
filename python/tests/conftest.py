"""The tests import the package from this checkout and load the library that
TARPO_LIBRARY names (CTest sets it to the library it just built)."""

import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(PYTHON_DIR))

import tarpo  # noqa: E402


@pytest.fixture
def console(capfd):
    """Run a call and return (result, text on fd 1, text on fd 2)."""
    def run(function, *arguments, **keywords):
        capfd.readouterr()
        result = function(*arguments, **keywords)
        out, err = capfd.readouterr()
        return result, out, err
    return run


@pytest.fixture(scope="session")
def library():
    return tarpo.library_path()
