"""Console lines of the host routines reach Python: the "tarpo" logger by
default, sys.stdout and sys.stderr on request, never file descriptors 1 and 2."""

import contextlib
import io
import logging
import subprocess
import sys
import threading

import pytest

import tarpo
from conftest import PYTHON_DIR


@pytest.fixture
def mode():
    previous = tarpo.set_console("logging")
    yield tarpo.set_console
    tarpo.set_console(previous)


def test_logging_by_default_and_nothing_on_the_descriptors(mode, caplog, capfd):
    with caplog.at_level(logging.INFO, logger="tarpo"):
        tarpo.tau_ec([0, 2, 1])
        tarpo.interpcop([0.0, 1, 2], [0.0, 1, 2], [0, 1, 2], [5.0], [0.5])
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("tarpo", logging.INFO, "0.333333"),
        ("tarpo", logging.WARNING, "Problem in I and J: I 5   J 0  ")]
    assert capfd.readouterr() == ("", "")


def test_print_goes_through_python_streams_in_order(mode, capsys):
    mode("print")
    print("before")
    tarpo.rho_ec([1, 0, 2])
    print("after")
    buffer = io.StringIO()
    with contextlib.redirect_stdout(buffer):
        tarpo.empircop([[1]])
    assert capsys.readouterr().out == "before\n0.5\nafter\n"
    assert buffer.getvalue() == "Total length of the array  1\n"


def test_silent_and_unknown_modes(mode, capsys, caplog):
    assert mode("silent") == "logging"
    with caplog.at_level(logging.INFO, logger="tarpo"):
        tarpo.tau_ec([0, 1])
    assert capsys.readouterr() == ("", "") and not caplog.records
    with pytest.raises(ValueError, match="mode must be one of 'logging', 'print', 'silent'"):
        mode("stdout")
    assert mode("logging") == "silent"


def test_lines_from_several_threads_each_arrive_whole(mode, capsys):
    mode("print")
    threads = [threading.Thread(target=tarpo.tau_ec, args=([0, 1, 2],)) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert capsys.readouterr().out == "1\n" * 8


def test_a_script_in_a_loop_prints_nothing_unasked():
    code = ("import tarpo\nfor _ in range(100): tarpo.tau_ec([0, 1])\n"
            "tarpo.host.kernel_regression([0.0, 1.0], [1.0, 2.0], [0.5], bandwidth=1.0)\nprint('done')")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            cwd=PYTHON_DIR, timeout=60)
    assert (result.returncode, result.stdout, result.stderr) == (0, "done\n", "")
