"""The routines built on the workload API: array value routines bit for bit
equal to the host mirrors, nested Gumbel draws, worker counts, progress and
Ctrl-C."""

import signal
import threading
import time

import numpy as np
import pytest

import tarpo
from tarpo.archimedean import GENERATORS
from tarpo.kernel import KERNEL_FUNCTIONS

RNG = np.random.default_rng(31)
ALL = len(__import__("os").sched_getaffinity(0))


def bits(array):
    return np.asarray(array, dtype=np.float64).view(np.int64)


def same_bits(a, b):
    if isinstance(a, tuple):
        return all(same_bits(x, y) for x, y in zip(a, b))
    return np.shape(a) == np.shape(b) and np.array_equal(bits(a), bits(b))


T = np.concatenate([np.linspace(-0.2, 1.2, 3001), [0.0, -0.0, 1.0, np.nan, np.inf, 1e-300]])
# Parameters as arrays with repeats, signed zeros and NaN, which must stay apart.
DELTA = RNG.choice([1.5, 2.0, 0.0, -0.0, np.nan, 7.25], T.size)


@pytest.mark.parametrize("name", list(GENERATORS))
def test_generator_arrays_equal_the_host_routine(name):
    array_form, host_form = getattr(tarpo, name), getattr(tarpo.host, name)
    extra = (1.3,) if "bb" in name else ()
    assert same_bits(array_form(T, 2.5, *extra), host_form(T, 2.5, *extra))
    assert same_bits(array_form(T, DELTA, *extra), host_form(T, DELTA, *extra))
    assert same_bits(array_form(T.reshape(-1, 1)[:6], DELTA[:4], *extra),
                     host_form(T.reshape(-1, 1)[:6], DELTA[:4], *extra))
    scalar = array_form(0.25, 2.0, *extra)
    assert isinstance(scalar, np.float64) and same_bits(scalar, host_form(0.25, 2.0, *extra))


@pytest.mark.parametrize("name", list(KERNEL_FUNCTIONS))
def test_kernel_arrays_equal_the_host_routine(name):
    x = np.concatenate([np.linspace(-2, 3, 2001), [np.nan, -np.inf, np.inf]])
    assert same_bits(getattr(tarpo, name)(x), getattr(tarpo.host, name)(x))
    assert getattr(tarpo, name)([]).shape == (0,)


def test_cond_b6_prob_arrays_equal_the_host_routine():
    u, v, w = RNG.random((3, 500))
    inner = RNG.choice([3.0, 6.0, np.nan], 500)
    assert same_bits(tarpo.cond_b6_prob(u, v, w, 2.0, inner),
                     tarpo.host.cond_b6_prob(u, v, w, 2.0, inner))
    assert same_bits(tarpo.cond_b6_prob(u, 0.3, w, 1.5, 3.0),
                     tarpo.host.cond_b6_prob(u, 0.3, w, 1.5, 3.0))


def test_results_are_bit_identical_for_every_worker_count():
    data = np.round(RNG.normal(size=(3000, 9)), 1)
    u, v = RNG.random((2, 50_000))
    t = RNG.random(300_000)
    runs = [(tarpo.corr(data, "kendall", workers=w), tarpo.corr(data, "spearman", workers=w),
             tarpo.nested_gumbel_conditional(u, v, 2.0, 6.0, random_state=5, workers=w),
             tarpo.phi_prime_prime_bb6(t, 1.5, 2.0, workers=w),
             tarpo.cond_b6_prob(u, v, u, 2.0, 3.0, workers=w),
             tarpo.empirical_copula(data[:, 0], data[:, 1], u, v, workers=w),
             tarpo.empirical_copula_at_sample(u, v, workers=w))
            for w in (1, 2, None, -1)]
    for other in runs[1:]:
        assert all(same_bits(a, b) for a, b in zip(runs[0], other))


@pytest.mark.parametrize("workers, error, message", [
    (0, ValueError, "workers must be a positive integer"),
    (1.5, TypeError, "workers must be an integer or None"),
    (True, TypeError, "workers must be an integer or None"),
])
def test_bad_worker_counts(workers, error, message):
    with pytest.raises(error, match=message):
        tarpo.corr(np.eye(3), workers=workers)


def test_draws_solve_the_conditional_distribution():
    u, v = RNG.random((2, 20_000))
    w = tarpo.nested_gumbel_conditional(u, v, 2.0, 6.0, random_state=np.random.default_rng(8))
    targets = np.random.default_rng(8).random(20_000)
    prob, _ = tarpo.cond_b6_prob(u, v, w, 2.0, 6.0)
    assert np.abs(prob - targets).max() < 1e-9
    # Where the host routine's Newton iteration converges the two agree.
    host_w, status = tarpo.get_random_w_b6(targets, u, v, 2.0, 6.0)
    converged = status == 1
    assert converged.mean() > 0.95
    assert np.abs(host_w[converged] - w[converged]).max() < 1e-8


def test_draws_shape_and_seed():
    a = tarpo.nested_gumbel_conditional(0.3, [0.2, 0.7], 1.5, 3.0, size=(4, 2), random_state=1)
    assert a.shape == (4, 2) and ((a >= 0) & (a <= 1)).all()
    assert same_bits(a, tarpo.nested_gumbel_conditional(0.3, [0.2, 0.7], 1.5, 3.0, size=(4, 2),
                                                        random_state=1))
    assert isinstance(tarpo.nested_gumbel_conditional(0.3, 0.4, 2, 2, random_state=2), float)
    assert np.isnan(tarpo.nested_gumbel_conditional([np.nan, 0.5], 0.4, 2, 2, random_state=2)[0])


@pytest.mark.parametrize("arguments, message", [
    ((0.5, 0.5, 0.9, 2.0), "theta_outer must be finite and at least 1"),
    ((0.5, 0.5, 2.0, 1.5), r"theta_inner must be finite and at least theta_outer \(2.0\)"),
    ((0.5, 0.5, np.nan, 2.0), "theta_outer must be finite"),
    ((0.5, 0.5, 2.0, np.inf), "theta_inner must be finite"),
    ((1.0, 0.5, 2.0, 3.0), r"u must lie in the open interval \(0, 1\)"),
    ((0.5, [0.2, -0.1], 2.0, 3.0), r"v must lie in the open interval \(0, 1\); got -0.1"),
])
def test_draws_refuse_parameters_outside_the_domain(arguments, message):
    with pytest.raises(ValueError, match=message):
        tarpo.nested_gumbel_conditional(*arguments)
    with pytest.raises(ValueError, match="do not broadcast to size"):
        tarpo.nested_gumbel_conditional([0.1, 0.2], 0.5, 2.0, 3.0, size=3)


# A call of a few seconds on one thread: 15 tau-b coefficients of 10^6 pairs.
def long_call(**options):
    data = np.random.default_rng(0).normal(size=(1_000_000, 6))
    return tarpo.corr(data, workers=1, **options)


def test_ctrl_c_stops_a_long_call_quickly_and_the_library_goes_on():
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        signal.raise_signal(signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        long_call()
    stopped = time.monotonic()
    timer.join()
    assert stopped - sent[0] < 0.5, (stopped - started, stopped - sent[0])
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert tarpo.kendall_tau([1, 2, 3], [1, 3, 2]) == pytest.approx(1 / 3)


def test_a_handler_of_the_application_runs_after_the_call_instead():
    received = []
    previous = signal.signal(signal.SIGINT, lambda number, _frame: received.append(number))
    try:
        timer = threading.Timer(0.1, signal.raise_signal, (signal.SIGINT,))
        timer.start()
        small = np.random.default_rng(0).normal(size=(300_000, 5))
        assert same_bits(tarpo.corr(small, workers=1), tarpo.corr(small, workers=2))
        timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    assert received == [signal.SIGINT]


def test_progress_callable_and_bar(capsys):
    pytest.importorskip("tqdm")
    fractions = []
    small = np.random.default_rng(0).normal(size=(300_000, 5))
    tarpo.corr(small, workers=1, progress=fractions.append)
    assert len(fractions) >= 2 and fractions[-1] == 1.0 and fractions == sorted(fractions)
    tarpo.corr(small, workers=1, progress=True)
    assert "100%" in capsys.readouterr().err


def test_a_bar_appears_on_a_terminal_only_when_the_call_turns_out_long(monkeypatch, capsys):
    pytest.importorskip("tqdm")
    monkeypatch.setattr(tarpo._run, "_stderr_is_terminal", lambda: True)
    monkeypatch.setattr(tarpo._run, "_FIRST_LOOK", 0.05)
    tarpo.corr(np.eye(4))
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(tarpo._run, "_LONG_CALL", 0.01)
    tarpo.corr(np.random.default_rng(0).normal(size=(300_000, 5)), workers=1)
    assert "corr" in capsys.readouterr().err


def test_a_failing_progress_callable_stops_the_call():
    def fail(_fraction):
        raise LookupError("from the callback")

    with pytest.raises(LookupError, match="from the callback"):
        long_call(progress=fail)
    with pytest.raises(TypeError, match="progress must be None, True, False or a callable"):
        tarpo.corr(np.eye(2), progress="yes")
