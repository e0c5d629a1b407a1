"""tarpo.dask on a LocalCluster: 4 single-threaded worker processes against 1.

Reports wall times and ratios, asserts none:
  * kernel regression (Gaussian, 3 coordinates) at n = m = 4e4 by default,
    as 16 evaluation blocks x 4 design blocks, on 1 and on 4 workers, beside
    the one-machine call on one thread in this process;
  * scheduling overhead: tasks of about a second each (one design block per
    task), the cluster's wall time against the same calls run one after the
    other here, per worker.
Every cluster result is checked against the one-machine estimate.

    TARPO_LIBRARY=build/libTarpo.so PYTHONPATH=python python3 bench/dask_benchmark.py
"""

import argparse
import ctypes
import os
import sys
import time
from pathlib import Path

import numpy as np

PYTHON_DIR = Path(__file__).resolve().parent.parent / "python"
sys.path.insert(0, str(PYTHON_DIR))
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, (str(PYTHON_DIR),
                                                         os.environ.get("PYTHONPATH"))))

import distributed  # noqa: E402

import tarpo  # noqa: E402
import tarpo.dask as td  # noqa: E402


def one_machine(x, y, points, h):
    """tarpo_kernel_regression on one thread, through ctypes."""
    from tarpo._library import RunOptions
    doubles = np.ctypeslib.ndpointer(np.float64, flags="C_CONTIGUOUS")
    function = ctypes.CDLL(tarpo.library_path()).tarpo_kernel_regression
    function.argtypes = (ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64, doubles,
                         doubles, ctypes.c_int64, doubles, doubles, doubles,
                         ctypes.POINTER(RunOptions))
    out = np.empty(points.shape[0])
    options = RunOptions(ctypes.sizeof(RunOptions), 1)
    assert function(7, 0, x.shape[0], x.shape[1], x, y, points.shape[0], points,
                    np.asarray(h, dtype=float), out, ctypes.byref(options)) == 0
    return out


def timed(function, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=40000, help="design and evaluation points")
    parser.add_argument("--task-points", type=int, default=0,
                        help="evaluation points per one-second task (default: measured)")
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()

    rng = np.random.default_rng(1)
    n = options.n
    x = rng.normal(size=(n, 3))
    y = np.sin(x[:, 0]) + x[:, 1] * x[:, 2] + 0.1 * rng.normal(size=n)
    points = rng.normal(size=(n, 3))
    h = [0.3, 0.4, 0.5]
    serial, expected = timed(lambda: one_machine(x, y, points, h), options.repeats)
    print(f"kernel regression n = m = {n}, d = 3, Gaussian")
    print(f"  one machine, one thread, in process   {serial:8.3f} s")

    times = {}
    for workers in (1, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            # Data on the workers before timing: the fit, not the transfer.
            xs = td._array(x, "x", n // 4, 2).persist()
            ys = td._array(y, "y", n // 4, 1).persist()
            ps = td._array(points, "x_new", n // 16, 2).persist()
            distributed.wait([xs, ys, ps])

            def fit():
                return td.kernel_regression(xs, ys, ps, bandwidth=h).compute()
            times[workers], result = timed(fit, options.repeats)
            np.testing.assert_allclose(result, expected, rtol=1e-12)
            print(f"  LocalCluster, {workers} worker(s) x 1 thread       {times[workers]:8.3f} s")
            if workers == 4:
                overhead(client, x, y, h, options)
    print(f"  speed-up 4 workers / 1 worker        {times[1] / times[4]:8.2f}x")
    print(f"  4 workers against one machine        {serial / times[4]:8.2f}x")


def overhead(client, x, y, h, options):
    """Tasks of about a second: cluster wall time against the same work done
    serially here, divided by the workers."""
    m = options.task_points
    if m == 0:
        probe = min(2000, x.shape[0])
        seconds, _ = timed(lambda: one_machine(x, y, x[:probe].copy(), h), 1)
        m = max(64, int(probe / max(seconds, 1e-6)))  # about one second per task
    tasks = 16
    rng = np.random.default_rng(2)
    points = rng.normal(size=(tasks * m, 3))
    serial, expected = timed(lambda: np.concatenate(
        [one_machine(x, y, points[k * m:(k + 1) * m].copy(), h) for k in range(tasks)]), 1)
    xs = td._array(x, "x", x.shape[0], 2).persist()
    ys = td._array(y, "y", x.shape[0], 1).persist()
    ps = td._array(points, "x_new", m, 2).persist()
    distributed.wait([xs, ys, ps])
    with distributed.get_task_stream(client) as stream:
        wall, result = timed(lambda: td.kernel_regression(xs, ys, ps, bandwidth=h).compute(), 1)
    np.testing.assert_allclose(result, expected, rtol=1e-12)
    # Compute time as the workers measured it: what the scheduling adds on top.
    busy = sum(part["stop"] - part["start"] for task in stream.data
               for part in task["startstops"] if part["action"] == "compute")
    ideal = serial / 4
    print(f"  {tasks} tasks of {serial / tasks:.2f} s (in process) on 4 workers: {wall:.3f} s")
    print(f"    against the in-process time / 4 ({ideal:.3f} s): "
          f"{100 * (wall / ideal - 1):+.1f}%")
    print(f"    against the workers' own compute time / 4 ({busy / 4:.3f} s): "
          f"{100 * (wall / (busy / 4) - 1):+.1f}% (scheduling and transfer)")


if __name__ == "__main__":
    main()
