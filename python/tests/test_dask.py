"""tarpo.dask on a real LocalCluster of worker processes, against the
one-machine routines of the package and of the library."""

import ctypes
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

import tarpo  # noqa: E402
import tarpo.dask as td  # noqa: E402
from tarpo._library import RunOptions  # noqa: E402

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@pytest.fixture(scope="module")
def client():
    # Worker processes inherit the environment: the package and TARPO_LIBRARY.
    previous = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, (PYTHON_DIR, previous)))
    # No memory limit: a sanitizer's shadow memory counts as the workers' own.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, memory_limit=0)
    with distributed.Client(cluster) as connected:
        yield connected
    cluster.close()
    if previous is None:
        del os.environ["PYTHONPATH"]
    else:
        os.environ["PYTHONPATH"] = previous


def tasks_started(client):
    # Releases of earlier tests' keys may still arrive; count only new work.
    return client.run_on_scheduler(lambda dask_scheduler: sum(
        entry[2] in ("waiting", "processing") for entry in dask_scheduler.transition_log))


# ---- The library's one-machine kernel regression, called as a host does ----

_P = np.ctypeslib.ndpointer(np.float64, flags="C_CONTIGUOUS")
_OUT = np.ctypeslib.ndpointer(np.float64, flags=("C_CONTIGUOUS", "WRITEABLE"))
_D = ctypes.POINTER(ctypes.c_double)
_O = ctypes.POINTER(RunOptions)
_LIBRARY = None


def _library():
    global _LIBRARY
    if _LIBRARY is None:
        lib = ctypes.CDLL(tarpo.library_path())
        lib.tarpo_kernel_regression.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_int64,
                                                ctypes.c_int64, _P, _P, ctypes.c_int64, _P, _P,
                                                _OUT, _O)
        lib.tarpo_kernel_regression_cv.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_int64,
                                                   ctypes.c_int64, _P, _P, _P, _D, _O)
        lib.tarpo_kernel_regression_bandwidths.argtypes = (
            ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64, _P, _P, _OUT, _D,
            ctypes.POINTER(ctypes.c_int64), _O)
        _LIBRARY = lib
    return _LIBRARY


def _options():
    return ctypes.byref(RunOptions(ctypes.sizeof(RunOptions), 1))


def fit(kernel, x, y, points, h):
    x, points = np.ascontiguousarray(x), np.ascontiguousarray(points)
    out = np.empty(points.shape[0])
    status = _library().tarpo_kernel_regression(kernel, 0, x.shape[0], x.shape[1], x, y,
                                                 points.shape[0], points,
                                                 np.ascontiguousarray(h, dtype=float), out,
                                                 _options())
    assert status == 0
    return out


def cv(kernel, x, y, h):
    score = ctypes.c_double()
    assert _library().tarpo_kernel_regression_cv(kernel, 0, x.shape[0], x.shape[1], x, y,
                                                 np.ascontiguousarray(h, dtype=float),
                                                 ctypes.byref(score), _options()) == 0
    return score.value


def bandwidths(kernel, x, y):
    h, score, count = np.empty(x.shape[1]), ctypes.c_double(), ctypes.c_int64()
    assert _library().tarpo_kernel_regression_bandwidths(
        kernel, 0, x.shape[0], x.shape[1], x, y, h, ctypes.byref(score), ctypes.byref(count),
        _options()) == 0
    return h, score.value, count.value


@pytest.fixture(scope="module")
def regression_data():
    rng = np.random.default_rng(11)
    x = rng.uniform(-2, 2, size=(900, 2))
    y = np.sin(2 * x[:, 0]) + x[:, 1] ** 2 + 0.2 * rng.normal(size=900)
    points = np.vstack([rng.uniform(-2, 2, size=(97, 2)), [[40.0, 40.0]]])  # one far away
    return x, y, points


# ---- Tests ------------------------------------------------------------------

def test_workers_load_the_same_library(client):
    paths = client.run(tarpo.library_path)
    assert len(paths) == 2 and set(paths.values()) == {tarpo.library_path()}


def test_a_task_lets_other_threads_of_its_worker_run_during_the_library_call():
    # A worker runs its tasks and its event loop on threads of one process:
    # a library call that held the GIL would stall them all.
    rng = np.random.default_rng(8)
    x, y, points = rng.normal(size=(40000, 3)), rng.normal(size=40000), rng.normal(size=(4000, 3))
    ticks, stop = [], threading.Event()

    def tick():
        while not stop.is_set():
            now = time.perf_counter()
            if not ticks or now - ticks[-1] > 1e-3:
                ticks.append(now)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        begin = time.perf_counter()
        td._block_sums(7, x, y, points, np.ones(3), 1)
        end = time.perf_counter()
    finally:
        stop.set()
        ticker.join()
    quarter = (end - begin) / 4
    assert any(begin + quarter < t < end - quarter for t in ticks)


def test_copula_counts_and_histogram_are_exact_for_any_chunking(client):
    rng = np.random.default_rng(5)
    x = np.round(rng.normal(size=1001), 1)  # ties
    y = np.round(x + rng.normal(size=1001), 1)
    x[17], y[400] = np.nan, np.nan
    a = np.concatenate([np.quantile(x[~np.isnan(x)], [0, 0.3, 0.5, 1]), [-np.inf, np.inf, 0.1]])
    b = np.concatenate([np.quantile(y[~np.isnan(y)], [0.2, 0.5, 1, 0]), [np.inf, np.inf, 0.1]])
    expected = [np.count_nonzero((x <= p) & (y <= q)) for p, q in zip(a, b)]
    breaks = np.linspace(-3, 3, 9)
    histogram = tarpo.joint_density(x, y, breaks, breaks, 0.25, -0.5)
    for chunks in (1001, 250, (1, 1000), 97):
        counts = td.empirical_copula_counts(x, y, a, b, chunks=chunks)
        assert counts.dtype == np.int64 and counts.compute().tolist() == expected
        result = td.joint_density(x, y, breaks, breaks, 0.25, -0.5, chunks=chunks).compute()
        np.testing.assert_array_equal(result, histogram)
    lazy = da.from_array(x, chunks=300), da.from_array(y, chunks=300)
    assert td.empirical_copula_counts(*lazy, a[0], b).compute().tolist() == \
        [np.count_nonzero((x <= a[0]) & (y <= q)) for q in b]


@pytest.mark.parametrize("chunks", [100, 333])
def test_rank_correlations_are_the_one_machine_values(client, chunks):
    rng = np.random.default_rng(9)
    x = rng.integers(0, 20, size=1000).astype(float)
    y = np.round(x + rng.normal(scale=4, size=1000))
    for variant in ("b", "a"):
        assert td.kendall_tau(x, y, variant, chunks=chunks) == tarpo.kendall_tau(x, y, variant)
    assert td.spearman_rho(x, y, chunks=chunks) == tarpo.spearman_rho(x, y)
    x[3] = np.nan
    assert td.kendall_tau(x, y, chunks=chunks, nan_policy="omit") == \
        tarpo.kendall_tau(x, y, nan_policy="omit")
    assert np.isnan(td.spearman_rho(x, y, chunks=chunks))


def test_draws_follow_the_seed_whatever_worker_runs_each_block(client):
    u = np.linspace(0.05, 0.95, 10)
    draws = td.nested_gumbel_conditional(u[:, None], 0.4, 1.5, 3.0, size=(10, 300),
                                         random_state=2024, chunks=(4, 100))
    assert draws.chunks == ((4, 4, 2), (100, 100, 100))
    first, second = client.run(os.getpid).keys()
    on_first = client.compute(draws, workers=[first]).result()
    on_second = client.compute(draws, workers=[second]).result()
    np.testing.assert_array_equal(on_first, on_second)
    np.testing.assert_array_equal(on_first, draws.compute())
    # Block k is the one-machine routine on the k-th spawned seed.
    seeds = np.random.SeedSequence(2024).spawn(9)
    for k, (rows, columns) in enumerate(np.ndindex(3, 3)):
        block = tarpo.nested_gumbel_conditional(
            np.broadcast_to(u[4 * rows:4 * rows + 4, None], (len(u[4 * rows:4 * rows + 4]), 100)),
            0.4, 1.5, 3.0, random_state=np.random.default_rng(seeds[k]), workers=1)
        np.testing.assert_array_equal(
            on_first[4 * rows:4 * rows + 4, 100 * columns:100 * columns + 100], block)
    other = td.nested_gumbel_conditional(u[:, None], 0.4, 1.5, 3.0, size=(10, 300),
                                         random_state=2025, chunks=(4, 100)).compute()
    assert not np.array_equal(other, on_first)
    lazy_u = da.from_array(np.full(1000, 0.3), chunks=250)
    assert td.nested_gumbel_conditional(lazy_u, 0.7, 2.0, 2.0, random_state=1).chunks == \
        ((250,) * 4,)


@pytest.mark.parametrize("kernel", [1, 2, 3, 4, 5, 6, 7])
def test_kernel_regression_equals_the_one_machine_fit(client, regression_data, kernel):
    x, y, points = regression_data
    h = [0.4, 0.7]
    expected = fit(kernel, x, y, points, h)
    assert np.isnan(expected[-1])
    for chunks, reduction in ((900, "sum"), (300, "chain"), ((1, 450, 449), "chain")):
        estimates = td.kernel_regression(x, y, points, kernel, bandwidth=h, chunks=chunks,
                                         new_chunks=25, reduction=reduction).compute()
        np.testing.assert_array_equal(estimates, expected)
    for chunks in (300, (1, 450, 449)):
        blocks = td.kernel_regression(x, y, points, kernel, bandwidth=h, chunks=chunks,
                                      new_chunks=40, reduction="sum",
                                      workers_per_task=2).compute()
        # Sums of blocks agree to rounding of sum K |y|; y is of order 1 here.
        np.testing.assert_allclose(blocks, expected, rtol=1e-12, atol=1e-13)
        assert np.isnan(blocks[-1])


def test_kernel_regression_on_lazy_design_points_in_one_coordinate(client):
    x = da.random.RandomState(3).uniform(0, 1, size=2000, chunks=500)
    y = da.sin(6 * x)
    estimates = td.kernel_regression(x, y, np.linspace(0, 1, 11), bandwidth=0.05)
    np.testing.assert_array_equal(estimates.compute(),
                                  fit(7, x.compute()[:, None], y.compute(),
                                      np.linspace(0, 1, 11)[:, None], [0.05]))


def test_cv_score_and_bandwidth_selection_match_the_library(client, regression_data):
    x, y, _ = regression_data
    for kernel, h in ((7, [0.3, 0.5]), (4, [0.6, 0.9]), (1, [0.4, 0.4])):
        expected = cv(kernel, x, y, h)
        assert np.isfinite(expected)
        assert td.cv_score(x, y, kernel, bandwidth=h, chunks=200) == \
            pytest.approx(expected, rel=1e-12)
    # A left-out point with no neighbour makes the score NaN, as in the library.
    assert np.isnan(td.cv_score(x, y, "box", bandwidth=1e-4, chunks=300))
    small_x, small_y = x[:240, :1].copy(), y[:240].copy()
    h, score, count = bandwidths(4, small_x, small_y)
    selected = td.select_bandwidth(small_x, small_y, "epanechnikov", chunks=80)
    np.testing.assert_allclose(selected.bandwidth, h, rtol=1e-4)
    assert selected.score == pytest.approx(score, rel=1e-9)
    assert abs(selected.evaluations - count) <= 10


def _bad_calls(x, y, points):
    lazy_x, lazy_y = da.from_array(x, chunks=(300, 2)), da.from_array(y, chunks=200)
    return [
        ("x and y", lambda: td.kernel_regression(lazy_x, lazy_y, points, bandwidth=1)),
        ("x and y", lambda: td.empirical_copula_counts(x[:, 0], y[:-1], 0, 0)),
        ("x_new", lambda: td.kernel_regression(x, y, points[:, :1], bandwidth=1)),
        ("bandwidth", lambda: td.kernel_regression(x, y, points, bandwidth=[1, 0])),
        ("bandwidth", lambda: td.kernel_regression(x, y, points, bandwidth=[1, 1, 1])),
        ("bandwidth", lambda: td.cv_score(x, y, bandwidth=-1.0)),
        ("bandwidth", lambda: td.cv_score(x, y, bandwidth=np.nan)),
        ("kernel", lambda: td.kernel_regression(x, y, points, "parabolic", bandwidth=1)),
        ("reduction", lambda: td.kernel_regression(x, y, points, bandwidth=1, reduction="tree")),
        ("workers_per_task", lambda: td.kernel_regression(x, y, points, bandwidth=1,
                                                          workers_per_task=0)),
        ("theta_inner", lambda: td.nested_gumbel_conditional(0.5, 0.5, 3.0, 2.0)),
        ("u", lambda: td.nested_gumbel_conditional(1.5, 0.5, 2.0, 2.0)),
        ("size", lambda: td.nested_gumbel_conditional([0.5, 0.5], 0.5, 2.0, 2.0, size=3)),
        ("max_gather", lambda: td.kendall_tau(x[:, 0], y, max_gather=10)),
        ("nan_policy", lambda: td.spearman_rho(x[:, 0], y, nan_policy="drop")),
        ("variant", lambda: td.kendall_tau(x[:, 0], y, variant="c")),
        ("x_breaks", lambda: td.joint_density(x[:, 0], y, [0, 1], [0, 1, 2])),
    ]


def test_bad_input_is_refused_before_any_task(client, regression_data):
    x, y, points = regression_data
    client.run_on_scheduler(lambda dask_scheduler: dask_scheduler.transition_log.clear())
    for name, call in _bad_calls(x, y, points):
        with pytest.raises(ValueError, match=name):
            call()
    assert tasks_started(client) == 0
    td.kendall_tau(x[:, 0], y)  # the count does see submitted work
    assert tasks_started(client) > 0


def test_no_current_client_is_refused_by_the_computing_routines():
    code = ("import tarpo.dask as td\n"
            "for call in (lambda: td.kendall_tau([1., 2.], [1., 2.]),\n"
            "             lambda: td.select_bandwidth([[1.], [2.], [3.]], [1., 2., 3.])):\n"
            "    try:\n"
            "        call()\n"
            "    except ValueError as refusal:\n"
            "        print(refusal)\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=PYTHON_DIR), timeout=120)
    lines = result.stdout.splitlines()
    assert len(lines) == 2 and all(line.startswith("client: no current") for line in lines), \
        result.stdout + result.stderr


def test_a_worker_killed_mid_computation_still_gives_the_whole_result(client):
    rng = np.random.default_rng(4)
    x = rng.normal(size=(20000, 3))
    y = x.sum(axis=1) + rng.normal(size=20000)
    points = rng.normal(size=(32000, 3))
    estimates = td.kernel_regression(x, y, points, bandwidth=[0.5, 0.6, 0.7], chunks=5000,
                                     new_chunks=1000)
    expected = fit(7, x, y, points, [0.5, 0.6, 0.7])
    future = client.compute(estimates)
    deadline = time.monotonic() + 60
    while not any(client.processing().values()) and time.monotonic() < deadline:
        time.sleep(0.01)
    time.sleep(0.1)
    before = set(client.run(os.getpid).values())
    victim = next(iter(before))
    assert not future.done()
    os.kill(victim, signal.SIGKILL)
    np.testing.assert_array_equal(future.result(timeout=120), expected)
    client.wait_for_workers(2, timeout=60)
    assert victim not in set(client.run(os.getpid).values())
