"""Failures of the library arrive as TarpoError from the call that failed,
with the library's exact text, on whichever thread made the call."""

import threading

import numpy as np
import pytest

import tarpo

DIVISION_BY_ZERO = "Division by zero in the kernel computation. \n"

FAILURES = [
    # (routine, call, message)
    ("rho_EC", lambda: tarpo.rho_ec([]), "2D range error: dimension 1"),
    ("rho_EC", lambda: tarpo.rho_ec([1]), "2D range error: dimension 2"),
    ("rho_EC", lambda: tarpo.rho_ec([0, 5, 2]), "2D range error: dimension 2"),
    ("rho_EC", lambda: tarpo.rho_ec(np.zeros(23080, dtype=np.int32)), "out of memory"),
    ("kreg", lambda: tarpo.kreg(np.zeros((0, 1)), [], np.zeros((2, 1)), 7, 1.0), DIVISION_BY_ZERO),
    ("kreg", lambda: tarpo.kreg([[0.0], [1.0]], [1, 2], [[5.0]], 4, 1.0), DIVISION_BY_ZERO),
    ("kreg", lambda: tarpo.host.kernel_regression([0.0, 1.0], [1, 2], [0.0, 1.0], "box", bandwidth=0.5),
     DIVISION_BY_ZERO),
    ("kreg", lambda: tarpo.kreg(np.zeros((3, 0)), [1, 2, 3], np.zeros((1, 0)), 1, 1.0),
     DIVISION_BY_ZERO),
]


@pytest.mark.parametrize("routine, failing_call, message", FAILURES,
                         ids=[f"{r}-{i}" for i, (r, _, _) in enumerate(FAILURES)])
def test_failure_raises_with_the_exact_text_and_nothing_on_stderr(routine, failing_call, message,
                                                                   capfd):
    with pytest.raises(tarpo.TarpoError) as failure:
        failing_call()
    assert failure.value.message == message
    assert failure.value.routine == routine
    assert str(failure.value) == f"{routine}: {message.rstrip()}"
    # The package's handler took the report: the default line on stderr is not written.
    assert capfd.readouterr().err == ""


def test_a_call_after_a_failure_succeeds():
    with pytest.raises(tarpo.TarpoError):
        tarpo.rho_ec([])
    assert tarpo.rho_ec([0, 1]) == 1.0
    assert tarpo.tau_ec([1, 0]) == -1.0


def test_each_thread_gets_its_own_failure():
    """Threads run failing and succeeding calls at once (ctypes lets go of the
    GIL during each); every call must see exactly its own outcome."""
    cases = [
        (lambda: tarpo.rho_ec([]), "2D range error: dimension 1"),
        (lambda: tarpo.rho_ec([0, 7, 1]), "2D range error: dimension 2"),
        (lambda: tarpo.kreg(np.zeros((1, 1)), [1.0], np.full((200, 1), 9.0), 1, 1.0),
         DIVISION_BY_ZERO),
        (lambda: tarpo.rho_ec(np.arange(300)[::-1]), None),
        (lambda: tarpo.tau_ec(np.arange(2000)), None),
    ]
    threads_per_case, rounds = 4, 60
    start = threading.Barrier(threads_per_case * len(cases))
    wrong = []

    def worker(call, expected):
        start.wait()
        for _ in range(rounds):
            try:
                call()
                got = None
            except tarpo.TarpoError as failure:
                got = failure.message
            except Exception as other:  # noqa: BLE001 - a thread must not drop it
                wrong.append((expected, repr(other)))
                return
            if got != expected:
                wrong.append((expected, got))

    threads = [threading.Thread(target=worker, args=case)
               for case in cases for _ in range(threads_per_case)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []
