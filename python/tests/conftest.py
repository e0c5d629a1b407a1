"""The tests import the package from this checkout and load the library that
TARPO_LIBRARY names (CTest sets it to the library it just built)."""

import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(PYTHON_DIR))

import tarpo  # noqa: E402


@pytest.fixture
def console(capsys):
    """Run a call with the console lines printed; return (result, text on
    sys.stdout, text on sys.stderr)."""
    def run(function, *arguments, **keywords):
        previous = tarpo.set_console("print")
        try:
            capsys.readouterr()
            result = function(*arguments, **keywords)
            out, err = capsys.readouterr()
        finally:
            tarpo.set_console(previous)
        return result, out, err
    return run


@pytest.fixture(scope="session")
def library():
    return tarpo.library_path()
